
 Quorvane, membership application
   Made by KTF 1.1, the Quorvane Application Generator, coded by Ravel.
   KTF is (C) 1994 Ravel / Kilnworks Software.  All rights reserved.
   Quorvane and the Quorvane logo are (C) 1994 Quorvane.  All rights reserved.

 -ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ---ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ---ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ---ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ--
   Alias                           - 
   Real Name                       - 
   Age                             - 
   Phone                           - 
   Data/BBS                        - 
   Address                         - 
   City, State                     - 
   Do you run a BBS?               - 
   If so, List the Name and Number - 
   How long have you been BBSing?  - 
 -ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ---ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ---ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ---ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ--
                                                - 
                                                - 
                                                - 
                                                - 
                                                - 
                                                - 
   Write any references, why you want to join, & other relevant info. below
   - 
   - 
   - 
   - 
 -ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ---ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ---ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ---ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ--

   Note to Applicant: Please upload this file in a private message to Ravel,
                      Sable, Quill, Marrow or Tinder at our headquarters,
                      The Lantern Room BBS (the numbers are listed below).
                      You may upload it to the transfer section also.
                      If The Lantern Room is a long distance call, you will
                      have to get it to one of the members listed above at one
                      our other distribution sites.  Here are the BBS Numbers:

     The Lantern Room      ³  (212) 555-0147  ³  Headquarters
     Static Harbour        ³  (416) 555-0182  ³  Distribution Site
     Night Kiln            ³  (503) 555-0126  ³  Distribution Site
     Copper Lattice        ³  (617) 555-0195  ³  Distribution Site
     The Ninth Wave        ³  (708) 555-0113  ³  Distribution Site
     Umber Signal          ³  (904) 555-0168  ³  Distribution Site

                                 -ÄÄ-- EOF -ÄÄ--
