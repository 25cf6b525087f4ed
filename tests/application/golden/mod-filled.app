
 Quorvane, membership application
   Made by KTF 1.1, the Quorvane Application Generator, coded by Sable Wren.
   KTF is (C) 1995 Sable Wren / Kilnworks Software.  All rights reserved.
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

   Note to Applicant: Please upload this file in a private message to Sable
                      Wren, Ashgrove, Cinder Vale, Halcyon or Mirelle at our
                      WHQ, The Violet Static BBS (the numbers are listed below).
                      You may upload it to the transfer section also.
                      If The Violet Static is a long distance call, you will
                      have to get it to one of the members listed above at one
                      our other distribution sites.  Here are the BBS Numbers:

     The Violet Static     ³  (312) 555-0147  ³  Headquarters
     Harbour of Lights     ³  (206) 555-0183  ³  Distribution Site
     Cold Iron Exchange    ³  (617) 555-0129  ³  Distribution Site
     Fourth Lantern        ³  (503) 555-0162  ³  Distribution Site
     Quiet Meridian        ³  (415) 555-0108  ³  Distribution Site
     Tin Moon BBS          ³  (713) 555-0174  ³  Distribution Site

                                 -ÄÄ-- EOF -ÄÄ--
