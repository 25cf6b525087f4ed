
 Quorvane, membership application
   Made by KTF 1.1, the Quorvane Application Generator, coded by Ravel.
   KTF is (C) 1994 Ravel / Kilnworks Software.  All rights reserved.
   Quorvane and the Quorvane logo are (C) 1994 Quorvane.  All rights reserved.

 -ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ---ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ---ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ---ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ--
   Alias                           - Nightshade
   Real Name                       - Jonas Albrecht
   Age                             - 03/14/1976
   Phone                           - (503) 555-0142
   Data/BBS                        - (503) 555-0177, 14.4k
   Address                         - 1142 Larchmont Avenue, Apt. 3B
   City, State                     - Portland, OR
   Do you run a BBS?               - Yes, two nodes, 14.4k
   If so, List the Name and Number - The Tin Lantern (503) 555-0177
   How long have you been BBSing?  - Five years, since the summer of 1989
 -ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ---ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ---ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ---ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ--
   Other current affiliations                   - Kosmic, iCE music
   How long have you been making MOD's?         - Four years
   Average time spent on a MOD?                 - A weekend
   Average time spent on MOD composing per mont - Thirty hours
   What type of music do you usually compose?   - Techno and chip tunes
   Program(s) used to edit your MOD's?          - FastTracker and ScreamTracker
   Write any references, why you want to join, & other relevant info. below
   - References: Sable knows my work from the Umber Signal packs.
   - I want to join because Quorvane releases the best packs around.
   - I can draw two ANSIs a month and help with the news files.
   - Greets to all of Quorvane!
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
