/*
 * Checks the steps between downloaded bytes and a start command: telling the installer's kind from
 * its first bytes, naming its folder and file, and building the arguments it is started with. The
 * quoting and escaping rules are tested on single arguments first, then again inside whole command
 * lines. Nothing is written to disk or started here, and the tests share no state, so they can run
 * in any order. Most are tables whose row name is added to a failure message.
 */
#include "update/installer.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::string_view_literals;

// A kind is recognised only when its whole signature is present. `MZ` alone is enough for a setup
// program, but seven of the eight package bytes or three of the four zip bytes are refused.
TEST(Installer, ToldApartByTheFirstBytes) {
  struct Case {
    std::string_view name, bytes;
    std::optional<InstallerKind> kind;
  };
  // The `sv` suffix keeps the zero byte in the first row: the view has 4 bytes, where a plain
  // literal would end after 3. The ELF literal is split because `E` is a hex digit and would
  // otherwise be read as part of `\x7F`.
  const Case cases[] = {
      {"setup program", "MZ\x90\x00"sv, InstallerKind::SetupProgram},
      {"just MZ", "MZ", InstallerKind::SetupProgram},
      {"package", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest"sv, InstallerKind::Package},
      {"package cut short", "\xD0\xCF\x11\xE0\xA1\xB1\x1A"sv, std::nullopt},
      {"zip local header", "PK\x03\x04..."sv, InstallerKind::ZipArchive},
      {"empty zip", "PK\x05\x06"sv, InstallerKind::ZipArchive},
      {"spanned zip", "PK\x07\x08"sv, InstallerKind::ZipArchive},
      {"spanned zip marker", "PK00PK\x03\x04"sv, InstallerKind::ZipArchive},
      {"zip cut short", "PK\x03"sv, std::nullopt},
      {"ELF program",
       "\x7F"
       "ELF\x02"sv,
       InstallerKind::NativeProgram},
      {"script", "#!/bin/sh\n", InstallerKind::NativeProgram},
      {"empty", "", std::nullopt},
      {"one byte", "M", std::nullopt},
      {"text", "hello", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto kind = detect_installer_kind(c.bytes);
    // An empty `kind` in the table means that detection must fail. Each branch asserts the outcome
    // before it reads the value or the error.
    if (c.kind) {
      ASSERT_TRUE(kind.ok());
      EXPECT_EQ(*kind, *c.kind);
    } else {
      ASSERT_FALSE(kind.ok());
      EXPECT_EQ(kind.error(), "invalid updater binary format");
    }
  }
}

TEST(Installer, NamesItsFolderAndFile) {
  EXPECT_EQ(updater_folder_prefix("Velmora", "1.2.0"), "Velmora-1.2.0-updater-");
  EXPECT_EQ(installer_file_name("Velmora", "1.2.0", InstallerKind::SetupProgram), "Velmora-1.2.0-installer.exe");
  EXPECT_EQ(installer_file_name("Velmora", "1.2.0", InstallerKind::Package), "Velmora-1.2.0-installer.msi");
  // A native program gets no extension, and the hyphen and dot of a pre-release version are kept
  // as they are.
  EXPECT_EQ(installer_file_name("Velmora", "1.2.0-rc.1", InstallerKind::NativeProgram), "Velmora-1.2.0-rc.1-installer");
  EXPECT_EQ(kind_of_archive_entry("setup.exe"), InstallerKind::SetupProgram);
  EXPECT_EQ(kind_of_archive_entry("Velmora.msi"), InstallerKind::Package);
  // Extensions are compared in lower case only, and a name that is nothing but an extension has no
  // kind either.
  EXPECT_EQ(kind_of_archive_entry("setup.EXE"), std::nullopt);
  EXPECT_EQ(kind_of_archive_entry("readme.txt"), std::nullopt);
  EXPECT_EQ(kind_of_archive_entry(".exe"), std::nullopt);
}

// An argument is enclosed in quotes when it is empty or holds a space, a tab or a slash. A quote
// inside gets a backslash, which alone does not cause enclosing.
TEST(Installer, QuotesForwardedArgumentsForTheSetupProgram) {
  struct Case {
    std::string_view name, argument, quoted;
  };
  // Backslashes are doubled only before a quote. In `a\\"b` the two become four, and a fifth
  // escapes the quote. `C:\my dir\` is enclosed, so its last backslash is doubled to keep it from
  // escaping the closing quote; `C:\dir\` stays as it is.
  const Case cases[] = {
      {"plain word", "--profile", "--profile"},
      {"empty", "", R"("")"},
      {"space", "two words", R"("two words")"},
      {"tab", "a\tb", "\"a\tb\""},
      {"slash", "/S", R"("/S")"},
      {"quote in a plain word", R"(say"hi)", R"(say\"hi)"},
      {"backslashes before a quote doubled", R"(a\\"b)", R"(a\\\\\"b)"},
      {"backslashes elsewhere kept", R"(C:\dir\file)", R"(C:\dir\file)"},
      {"trailing backslash enclosed", R"(C:\my dir\)", R"("C:\my dir\\")"},
      {"trailing backslash plain", R"(C:\dir\)", R"(C:\dir\)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quote_setup_argument(c.argument), c.quoted);
  }
}

// The result is placed inside the quoted LAUNCHAPPARGS value, so each enclosing quote is written
// twice. A quote within the argument becomes four: `say"hi` gives `""say""""hi""`.
TEST(Installer, EscapesForwardedArgumentsForThePackage) {
  struct Case {
    std::string_view name, argument, escaped;
  };
  // With a leading hyphen, only the part after the equals sign is enclosed: `--name=two words`
  // keeps `--name=` outside the quotes. Without the hyphen the whole argument is enclosed, as `a=b
  // c` shows.
  const Case cases[] = {
      {"plain word", "--profile", "--profile"},
      {"empty", "", R"("""")"},
      {"space", "two words", R"(""two words"")"},
      {"quote", R"(say"hi)", R"(""say""""hi"")"},
      {"option with a value", "--name=two words", R"(--name=""two words"")"},
      {"equals without a leading hyphen", "a=b c", R"(""a=b c"")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escape_package_argument(c.argument), c.escaped);
  }
}

TEST(Installer, BuildsTheCommandLines) {
  struct Case {
    std::string_view name;
    std::vector<std::string> arguments;
    std::string_view parameters;
  };
  const std::vector<std::string> none;
  const std::vector<std::string> two{"--flag", "with space"};
  // In the row with two package arguments the text ends in three quotes: two close the escaped
  // `with space`, and the last closes LAUNCHAPPARGS. With no arguments the property is still
  // written, with an empty value.
  const Case cases[] = {
      {"setup program, no arguments", setup_program_arguments(none, ArgumentForm::CommandLine), "/P /UPDATE /R /ARGS"},
      {"setup program, two arguments", setup_program_arguments(two, ArgumentForm::CommandLine),
       R"(/P /UPDATE /R /ARGS --flag "with space")"},
      {"package, no arguments",
       package_arguments(R"(C:\Temp\Velmora-1.2.0-installer.msi)", none, ArgumentForm::CommandLine),
       R"(/i C:\Temp\Velmora-1.2.0-installer.msi /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {"package, two arguments", package_arguments(R"(C:\Temp\p.msi)", two, ArgumentForm::CommandLine),
       R"(/i C:\Temp\p.msi /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--flag ""with space""")"},
      {"package path with a space", package_arguments(R"(C:\My Temp\p.msi)", none, ArgumentForm::CommandLine),
       R"(/i "C:\My Temp\p.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parameter_text(c.arguments), c.parameters);
  }
  // One item per argument: nothing is quoted.
  EXPECT_EQ(setup_program_arguments(two, ArgumentForm::Vector),
            (std::vector<std::string>{"/P", "/UPDATE", "/R", "/ARGS", "--flag", "with space"}));
  // Item 0 is `/i`, so the path is item 1. Its space needs no quotes in this form, while the
  // command-line form above encloses such a path.
  EXPECT_EQ(package_arguments("/tmp/my dir/p.msi", none, ArgumentForm::Vector)[1], "/tmp/my dir/p.msi");
  EXPECT_EQ(msiexec_program(std::string(R"(C:\Windows)")), R"(C:\Windows\System32\msiexec.exe)");
  // Without a Windows folder only the bare program name is left, so finding it is up to whoever
  // starts it.
  EXPECT_EQ(msiexec_program(std::nullopt), "msiexec.exe");
}

}  // namespace
}  // namespace velmora
