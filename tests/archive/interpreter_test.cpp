// The built-in command interpreter: parsing, DEL, COPY, starting programs,
// and run_through_shell's choice between COMSPEC and the built-in one.
#include "archive_fixture.h"
#include "dos/command_interpreter.h"
#include "dos/command_line.h"
#include "dos/program_start.h"

using namespace archive_test;
using artview::run_through_shell;
using artview::command::parse_command_line;
namespace command = artview::command;

namespace {

// Runs command lines through the parser and through run_through_shell, then checks what they leave
// behind. The parser test is a plain table; the rest work in the scratch directory of
// InScratchDir, whose two aliases give the built-in interpreter and the COMSPEC route test names
// of their own. Results are read from directory listings, file contents, row 1 of the screen, the
// logs of recording scripts and hb.suspends, which counts hand-overs of the terminal. Screen text
// and the copy outcome outlast a command, so the loops that check them reset them before each
// line.
struct ParseCase {
  const char* line;
  std::vector<std::string> words;
  bool discard;
  bool bad;
};

TEST(CommandLineParsing, WordsQuotesAndRedirection) {
  // A quote groups blanks without ending the word, so a"b c"d is the one word "ab cd", and ""
  // still counts as an empty word. Redirection is accepted just to Nul and just at the end of the
  // line: in "Del x > Nul extra" the operator is dropped, Nul becomes an ordinary word, and the
  // line is marked bad with discard left false.
  const ParseCase cases[] = {
      {"Pkunzip -o A.ZIP CAT.ANS > Nul", {"Pkunzip", "-o", "A.ZIP", "CAT.ANS"}, true, false},
      {"Copy x Temp.Dat >nul", {"Copy", "x", "Temp.Dat"}, true, false},
      {"Del x > NUL:", {"Del", "x"}, true, false},
      {"Del x >> Nul", {"Del", "x"}, true, false},
      {"Del x\t>\tnUl", {"Del", "x"}, true, false},
      {"Del \"my file.ans\"", {"Del", "my file.ans"}, false, false},
      {"a\"b c\"d e", {"ab cd", "e"}, false, false},
      {"Del \"\"", {"Del", ""}, false, false},
      {"Del \"a > Nul\"", {"Del", "a > Nul"}, false, false},
      {"  Del   x  ", {"Del", "x"}, false, false},
      {"", {}, false, false},
      {"Pkunzip -v A.ZIP *.ANS", {"Pkunzip", "-v", "A.ZIP", "*.ANS"}, false, false},
      {"Del a;b $(c) `d` &e 'f'", {"Del", "a;b", "$(c)", "`d`", "&e", "'f'"}, false, false},
      {"Del x > out.txt", {"Del", "x", "out.txt"}, false, true},
      {"Del x | more", {"Del", "x", "more"}, false, true},
      {"Del x < in", {"Del", "x", "in"}, false, true},
      {"Del x > Nul extra", {"Del", "x", "Nul", "extra"}, false, true},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_command_line(c.line);
    // The words are compared for bad lines too, so a rejected line must still yield its words with
    // the operators taken out.
    EXPECT_EQ(parsed.words, c.words) << c.line;
    EXPECT_EQ(parsed.discard_output, c.discard) << c.line;
    EXPECT_EQ(parsed.bad_syntax, c.bad) << c.line;
  }
}

using BuiltinInterpreter = InScratchDir;

TEST_F(BuiltinInterpreter, DelFindsTheFileCaseBlindExactNameFirst) {
  write_file("Temp.Dat", "x");
  run_through_shell("del TEMP.DAT");
  EXPECT_FALSE(fs::exists("Temp.Dat"));

  // These two names differ in case alone, so this needs a case-sensitive file system. Both match
  // A.TXT case-blind, and the exact spelling has to win.
  write_file("a.txt", "lower");
  write_file("A.TXT", "upper");
  run_through_shell("Del A.TXT");
  EXPECT_EQ(names_in("."), (std::set<std::string>{"a.txt"}));
  EXPECT_EQ(row(1), "");  // nothing to report
}

// The commands find any entry case-blind, a folder too: DEL refuses it
// rather than taking a file of the same name in a third case.
TEST_F(BuiltinInterpreter, DelFindsAFolderCaseBlindAndRefusesIt) {
  fs::create_directory("ART.ANS");
  write_file("art.ans", "x");
  run_through_shell("Del Art.Ans");
  EXPECT_EQ(row(1), "Access denied");
  EXPECT_EQ(names_in("."), (std::set<std::string>{"ART.ANS", "art.ans"}));
}

TEST_F(BuiltinInterpreter, DelRemovesOnlyTheOneFileItNames) {
  write_file("ONE.ANS", "1");
  write_file("TWO.ANS", "2");
  fs::create_directory("SUB");
  // Were wildcards expanded, ?NE.ANS would take ONE.ANS and *.ANS both files. The other lines name
  // a folder, the current directory or nothing at all, and must remove nothing either.
  for (const char* line : {"Del *.*", "Del *.ANS", "Del ?NE.ANS", "Del SUB", "Del", "Del ."}) {
    run_through_shell(line);
  }
  EXPECT_EQ(names_in("."), (std::set<std::string>{"ONE.ANS", "SUB", "TWO.ANS"}));
}

TEST_F(BuiltinInterpreter, MessagesReachTheScreenUnlessSentToNul) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"Del MISSING.ANS", "File not found"},
      {"Del", "Required parameter missing"},
      {"Copy MISSING.ANS Temp.Dat", "File not found - MISSING.ANS"},
      {"NOSUCH.EXE", "Bad command or file name"},
      {"?", "Bad command or file name"},
      {"Del x > out.txt", "Syntax error"},
  };
  for (const auto& c : cases) {
    // The message is looked for in row 1, so the text of the command before has to be gone first.
    console::clear_window();
    run_through_shell(c.line);
    EXPECT_EQ(row(1), c.message) << c.line;
    console::clear_window();
    run_through_shell(std::string(c.line) + " > Nul");
    // The whole screen is compared with a fresh console, so output on any row would fail, not just
    // on row 1. For the last case the line becomes "Del x > out.txt > Nul": it is still no valid
    // command, yet its message is silenced as well.
    EXPECT_EQ(screen(), console::screen_text(console::TextConsole{})) << c.line << " > Nul";
  }
  EXPECT_FALSE(fs::exists("out.txt"));
}

TEST_F(BuiltinInterpreter, CopyIsByteForByteAndReplacesTheTargetCaseBlind) {
  const std::string bytes = awkward_bytes(40000);  // 0x00 and 0x1A inside, longer than the buffer
  write_file("cat.ans", bytes);
  write_file("TEMP.DAT", "old contents that are longer");
  run_through_shell("Copy CAT.ANS Temp.Dat > Nul");
  EXPECT_EQ(read_file("TEMP.DAT"), bytes);
  // The target keeps the spelling it has on disk: the copy goes into TEMP.DAT, and no second file
  // Temp.Dat appears beside it.
  EXPECT_EQ(names_in("."), (std::set<std::string>{"TEMP.DAT", "cat.ans"}));
  EXPECT_EQ(row(1), "");

  run_through_shell("Copy cat.ans NEW.DAT");
  EXPECT_EQ(read_file("NEW.DAT"), bytes);
  // The first COPY was silenced, so this message is the first text on the screen and lands in row
  // 1 without a clear.
  EXPECT_EQ(row(1), "        1 file(s) copied");
}

TEST_F(BuiltinInterpreter, CopyThatCannotWorkLeavesTheTargetAlone) {
  write_file("Temp.Dat", "kept");
  run_through_shell("Copy MISSING.ANS Temp.Dat > Nul");
  run_through_shell("Copy Temp.Dat TEMP.DAT > Nul");  // onto itself
  fs::create_directory("SUB");
  run_through_shell("Copy SUB Temp.Dat > Nul");  // not a file
  // Checked before the last command, so it covers the three silent failures. A COPY that emptied
  // its target before looking at the source would lose "kept" here.
  EXPECT_EQ(read_file("Temp.Dat"), "kept");
  run_through_shell("Copy Temp.Dat temp.dat");
  EXPECT_EQ(row(1), "File cannot be copied onto itself");
}

// Each way a COPY ends leaves its reason for the caller, even with its
// messages sent to Nul; a COPY that worked leaves an empty one.
TEST_F(BuiltinInterpreter, CopyTellsWhyItCopiedNothing) {
  write_file("Temp.Dat", "kept");
  write_file("ART.ANS", "art");
  fs::create_directory("SUB");
  // The link points at the file that is copied onto it below, so writing through it would
  // overwrite the source itself.
  fs::create_symlink("ART.ANS", "LINK.DAT");
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"Copy ART.ANS NEW.DAT", ""},
      {"Copy MISSING.ANS Temp.Dat", "not found"},
      {"Copy SUB Temp.Dat", "not found"},
      {"Copy Temp.Dat TEMP.DAT", "a file cannot be copied onto itself"},
      {"Copy ART.ANS LINK.DAT", "the target is a link"},
      {"Copy ART.ANS NOFOLDER/X.DAT", "cannot create the copy (a read-only folder, or no plain file there)"},
      {"Copy", "no file named"},
  };
  for (const auto& c : cases) {
    // Without this, a line that recorded no outcome would pass on the one left by the line before.
    command::forget_copy_outcome();
    run_through_shell(std::string(c.line) + " > Nul");
    const auto reason = command::last_copy_failure();
    // An empty optional means that no COPY has reported, while an empty string means that one
    // succeeded. The assertion also guards the dereference that follows.
    ASSERT_TRUE(reason.has_value()) << c.line;
    EXPECT_EQ(*reason, c.reason) << c.line;
  }
  command::forget_copy_outcome();
  run_through_shell("Del NEW.DAT");
  // DEL must leave the outcome unset. NEW.DAT exists at this point because the first case of the
  // table copied it.
  EXPECT_FALSE(command::last_copy_failure().has_value());
  EXPECT_EQ(read_file("Temp.Dat"), "kept");
  EXPECT_EQ(fs::read_symlink("LINK.DAT"), "ART.ANS");
}

TEST_F(BuiltinInterpreter, CopyIntoADirectoryKeepsTheName) {
  fs::create_directory("OUT");
  write_file("Art.Ans", "art");
  run_through_shell("Copy ART.ANS out > Nul");
  // "out" is matched case-blind to the folder OUT, and the new file takes the source's spelling on
  // disk, Art.Ans, not the typed ART.ANS.
  EXPECT_EQ(read_file("OUT/Art.Ans"), "art");
}

// A program that records that it ran, under its own marker name, with its
// arguments.
std::string marker_script(const std::string& marker) {
  // printf repeats its format for each argument, so "one two" is recorded as "one|two|". The
  // marker is a relative name and lands in the directory the program was started in. It is put
  // between single quotes and so must not contain one.
  return "#!/bin/sh\nprintf '%s|' \"$@\" > '" + marker + "'\n";
}

TEST_F(BuiltinInterpreter, ProgramsAreFoundByTheDosRules) {
  write_file("PAINT.COM", marker_script("ran-com"), true);
  write_file("paint.exe", marker_script("ran-exe"), true);
  write_file(bin / "TOOL.BAT", marker_script("ran-bat"), true);
  write_file(bin / "tool.exe", marker_script("ran-tool-exe"), true);
  write_file(bin / "ONPATH.EXE", marker_script("ran-onpath"), true);
  write_file("ONPATH.EXE", marker_script("ran-here"), true);

  run_through_shell("PAINT");  // .COM before .EXE
  EXPECT_TRUE(fs::exists("ran-com"));
  EXPECT_FALSE(fs::exists("ran-exe"));
  run_through_shell("Paint.Exe one two");  // an extension given is the one looked for
  EXPECT_EQ(read_file("ran-exe"), "one|two|");
  run_through_shell("tool");  // .EXE before .BAT, found on PATH
  EXPECT_TRUE(fs::exists("ran-tool-exe"));
  EXPECT_FALSE(fs::exists("ran-bat"));
  run_through_shell("onpath.exe");  // the current directory before PATH
  EXPECT_TRUE(fs::exists("ran-here"));
  EXPECT_FALSE(fs::exists("ran-onpath"));
  EXPECT_EQ(hb.suspends, 4);  // the terminal was handed over for each

  // A name without an extension is never run as it stands.
  write_file("bare", marker_script("ran-bare"), true);
  run_through_shell("bare");
  EXPECT_FALSE(fs::exists("ran-bare"));
  EXPECT_EQ(row(1), "Bad command or file name");
}

TEST_F(BuiltinInterpreter, HostProgramWithoutPermissionIsRefused) {
  // The flag that makes a file executable is left out here. The program is found by name but
  // refused before the terminal is handed over, hence no suspend.
  write_file("LOCKED.EXE", marker_script("ran-locked"));
  run_through_shell("LOCKED.EXE");
  EXPECT_FALSE(fs::exists("ran-locked"));
  EXPECT_EQ(row(1), "Access denied");
  EXPECT_EQ(hb.suspends, 0);
}

TEST_F(BuiltinInterpreter, DosProgramGoesToDosboxOnThePath) {
  // The length is given because the header holds zero bytes; without it the string would end after
  // the first three. The file is executable, yet it has to go to dosbox and not be started
  // directly.
  write_file("GAME.EXE", std::string("MZ\x90\x00\x03\x00\x00\x00", 8) + "dos program", true);
  write_file(bin / "dosbox", recorder_script(base / "dosbox.log"), true);
  run_through_shell("game.exe");
  // The emulator gets the full path with the spelling on disk, although the command was typed in
  // lower case, and -exit as a separate argument.
  EXPECT_EQ(log_lines(base / "dosbox.log"),
            std::vector<std::string>{"[" + fs::canonical("GAME.EXE").string() + "][-exit]"});
  EXPECT_EQ(hb.suspends, 1);
}

TEST_F(BuiltinInterpreter, DosProgramWithoutEmulatorGivesAMessage) {
  write_file("GAME.EXE", "MZ dos program");
  write_file("TINY.COM", std::string("\xB4\x4C\xCD\x21", 4));  // a .COM image has no header
  // Neither file is executable, yet the answer is not "Access denied" as for the script
  // LOCKED.EXE: DOS programs are told apart by their contents. TINY also has to be completed to
  // TINY.COM first.
  for (const char* name : {"GAME.EXE", "TINY"}) {
    console::clear_window();
    run_through_shell(name);
    EXPECT_EQ(row(1).find("Cannot run "), 0u) << row(1);
    EXPECT_NE(row(1).find("no DOS emulator (dosbox)"), std::string::npos) << row(1);
  }
  EXPECT_EQ(hb.suspends, 0);
}

TEST_F(BuiltinInterpreter, MetacharactersAreNeverShellSyntax) {
  write_file("x", "keep");
  // A shell would expand ${IFS} to blanks, while the parser sees no blank and keeps each such
  // piece in one word. "Del x;touch${IFS}PWNED" thus names a single file that does not exist, and
  // x survives. The lines starting with touch and sh fail because a name without an extension is
  // looked up as a DOS program.
  for (const char* line : {"Del x;touch${IFS}PWNED", "Del $(touch${IFS}PWNED)", "Del `touch${IFS}PWNED`",
                           "Del x&&touch${IFS}PWNED", "Copy x PWNED;", "touch PWNED",
                           "sh -c touch${IFS}PWNED", "Pkunzip -o x$(touch${IFS}PWNED) y"}) {
    run_through_shell(line);
  }
  EXPECT_EQ(names_in("."), (std::set<std::string>{"PWNED;", "x"}));  // COPY made the file it was told to
  EXPECT_EQ(hb.suspends, 0);
}

using Comspec = InScratchDir;

TEST_F(Comspec, AnExecutableComspecGetsSlashCAndTheLineAsArguments) {
  use_recording_comspec();
  write_file("Temp.Dat", "");
  run_through_shell("Del Temp.Dat");
  run_through_shell("Copy \"a b\" $(x) > Nul");
  // The line arrives as one argument after /C, with its quotes, $(x) and redirection untouched;
  // splitting it is left to the COMSPEC program.
  EXPECT_EQ(log_lines(comspec_log()),
            (std::vector<std::string>{"[/C][Del Temp.Dat]", "[/C][Copy \"a b\" $(x) > Nul]"}));
  EXPECT_TRUE(fs::exists("Temp.Dat"));  // the built-in interpreter did not run
  EXPECT_EQ(hb.suspends, 2);
}

TEST_F(Comspec, AComspecThatIsNoProgramHereLeavesTheLineToTheBuiltInInterpreter) {
  write_file("NOTEXEC.SH", recorder_script(comspec_log()));
  // In turn: a DOS path that names nothing here, an empty value, a file without execute
  // permission, and a directory. The last shows that a permission check alone is not enough, since
  // directories carry execute bits as well.
  for (const char* comspec : {"C:\\COMMAND.COM", "", "NOTEXEC.SH", "/"}) {
    setenv("COMSPEC", comspec, 1);
    // Written anew on each pass, because its removal is the proof that the built-in DEL ran.
    write_file("Temp.Dat", "");
    run_through_shell("Del Temp.Dat");
    EXPECT_FALSE(fs::exists("Temp.Dat")) << comspec;
  }
  EXPECT_FALSE(fs::exists(comspec_log()));
}

}  // namespace
