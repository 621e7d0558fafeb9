// The install list of --uninstall: written and read back, what the companion would refuse, the
// shortcut option's form, the entry's key name and the [[shortcut]] tables of a manifest.
#include "package/uninstall_list.h"

#include <gtest/gtest.h>

#include "commands/manifest.h"
#include "commands/pack_uninstall.h"
#include "platform/satchel_error.h"

namespace {
// Builds an install list, writes it as text and parses it back, then feeds the parser lists it
// must refuse. The text is a signature line followed by lines of a key and tab-separated values,
// and one bad file name is enough to refuse the whole list. The other tests cover the way into
// such a list: the form of a shortcut option, the key name made from a title, and the manifest
// tables that are turned into the same shortcut form.
UninstallList Sample() {
  UninstallList list;
  list.id = "Demo1.2";
  list.name = "Demo \xE9";  // bytes of the code page, as pack stores them
  list.version = "1.2";
  list.run = "bin\\setup.exe";
  list.arguments = "--first \"quoted, with comma\"";
  list.shortcuts = {{false, "Demo", "bin\\app.exe", "-x, -y"}, {true, "Demo", "bin\\app.exe", ""}};
  list.files = {{"bin\\app.exe", 1234, 0xCBF43926}, {"readme.txt", 0, 0}};
  return list;
}

TEST(UninstallList, ReadsBackWhatItWrites) {
  const std::string text = UninstallListText(Sample());
  EXPECT_EQ(text.substr(0, 21), "satchel-uninstall 1\r\n");
  EXPECT_NE(text.find("file\t1234\tCBF43926\tbin\\app.exe\r\n"), std::string::npos);
  EXPECT_EQ(text.find("publisher"), std::string::npos) << "an empty field is left out";
  UninstallList back;
  std::string why;
  ASSERT_TRUE(ParseUninstallList(text, 1252, &back, &why)) << why;
  EXPECT_EQ(back.id, "Demo1.2");
  EXPECT_EQ(back.name, "Demo \xE9");
  EXPECT_EQ(back.arguments, Sample().arguments);
  ASSERT_EQ(back.shortcuts.size(), 2u);
  EXPECT_EQ(back.shortcuts[0].arguments, "-x, -y");
  EXPECT_TRUE(back.shortcuts[1].desktop);
  ASSERT_EQ(back.files.size(), 2u);
  EXPECT_EQ(back.files[0].crc, 0xCBF43926u);
  EXPECT_EQ(back.files[1].name, "readme.txt");
}

TEST(UninstallList, RefusesWhatCouldReachOutsideTheFolder) {
  // Someone who can write to the install folder can edit the list: every name is checked (the
  // whole table of names is the format's, install_list_grammar_test.cpp).
  for (const char *name : {"..\\outside.txt", "C:\\Windows\\x.dll", "a/b", ""}) {
    UninstallList list = Sample();
    list.files[1].name = name;
    UninstallList back;
    std::string why;
    EXPECT_FALSE(ParseUninstallList(UninstallListText(list), 1252, &back, &why)) << name;
  }
}

TEST(UninstallList, DoubleByteNamesKeepTheirSecondBytes) {
  // 表 (95 5C) and ソ (83 5C) of code page 932, 功 (A5 5C) and 么 (BB 7C) of 950: each second
  // byte is a backslash or a bar of its own in every other code page.
  const struct {
    unsigned codePage;
    const char *file, *shortcut;
  } kCases[] = {{932, "\x95\x5C\\\x95\x5C.txt", "\x83\x5C\x83\x74\x83\x67"},
                {950, "\xA5\x5C\\\xBB\x7C.txt", "\xBB\x7C"}};
  for (const auto &c : kCases) {
    UninstallList list = Sample();
    list.name = "Demo";  // é's byte is a lead byte there
    list.files[1].name = c.file;
    list.shortcuts[0] = {false, c.shortcut, c.file, ""};
    UninstallList back;
    std::string why;
    ASSERT_TRUE(ParseUninstallList(UninstallListText(list), c.codePage, &back, &why))
        << c.codePage << ": " << why;
    EXPECT_EQ(back.files[1].name, c.file);
    EXPECT_EQ(back.shortcuts[0].name, c.shortcut);
    EXPECT_FALSE(ParseUninstallList(UninstallListText(list), 1252, &back, &why))
        << "in 1252 the same bytes hold a bar, or a backslash in a shortcut's name";
  }
}

TEST(UninstallList, RefusesBytesTheCodePageDoesNotDefine) {
  // 0xA0 starts nothing in 932, and 0x81 0x20 is a lead byte cut by a space.
  for (const char *name : {"a\xA0.txt", "\x81 .txt"}) {
    UninstallList list = Sample();
    list.name = "Demo";
    list.files[1].name = name;
    UninstallList back;
    std::string why;
    EXPECT_FALSE(ParseUninstallList(UninstallListText(list), 932, &back, &why)) << name;
  }
}

TEST(UninstallList, RefusesAListWithoutItsSignatureIdOrName) {
  UninstallList back;
  std::string why;
  EXPECT_FALSE(ParseUninstallList("", 1252, &back, &why));
  EXPECT_FALSE(
      ParseUninstallList("satchel-uninstall 2\r\nid\tx\r\nname\ty\r\n", 1252, &back, &why));
  EXPECT_FALSE(ParseUninstallList("satchel-uninstall 1\r\nname\ty\r\n", 1252, &back, &why));
  EXPECT_EQ(why, "no id that can name a registry key");
  EXPECT_FALSE(
      ParseUninstallList("satchel-uninstall 1\r\nid\ta\\b\r\nname\ty\r\n", 1252, &back, &why));
  EXPECT_FALSE(ParseUninstallList("satchel-uninstall 1\r\nid\tx\r\n", 1252, &back, &why));
  EXPECT_FALSE(ParseUninstallList(
      "satchel-uninstall 1\r\nid\tx\r\nname\ty\r\nfile\t-1\t00000000\ta\r\n", 1252, &back, &why));
  EXPECT_EQ(why, "line 4: a file line that is not size, CRC-32 and a name inside the folder");
  // Keys of a later satchel are passed over, and LF alone ends a line too.
  EXPECT_TRUE(
      ParseUninstallList("satchel-uninstall 1\nid\tx\nname\ty\nlater\t1\t2\n", 1252, &back, &why))
      << why;
}

TEST(PackUninstall, ShortcutValues) {
  // The first '=' ends the name and the first comma after it ends the target; the rest is
  // arguments, taken whole. So "Demo=app.exe,--a, --b=c" gives "--a, --b=c", later comma and '='
  // included.
  const struct {
    const char *text;
    bool ok;
    const char *name, *target, *arguments;
  } cases[] = {
      {"Demo=bin/app.exe", true, "Demo", "bin/app.exe", ""},
      {"Demo=app.exe,--a, --b=c", true, "Demo", "app.exe", "--a, --b=c"},
      {"My App=app.exe,", true, "My App", "app.exe", ""},
      {"=app.exe", false, "", "", ""},
      {"Demo=", false, "", "", ""},
      {"Demo", false, "", "", ""},
  };
  for (const auto &c : cases) {
    UninstallShortcut s;
    ASSERT_EQ(ParseShortcut(c.text, &s), c.ok) << c.text;
    // A refused value makes no promise about the fields, so they are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(s.target, c.target);
    EXPECT_EQ(s.arguments, c.arguments);
  }
}

TEST(PackUninstall, KeyNameFromTheTitle) {
  EXPECT_EQ(AppIdFromTitle("My Program 1.2"), "MyProgram1.2");
  // Both UTF-8 bytes of the é are dropped, and so are the spaces; nothing is put in their place.
  EXPECT_EQ(AppIdFromTitle("Caf\xC3\xA9 {x}_y-z+"), "Caf{x}_y-z+");
  // A title with no usable character gives an empty name, which IsAppId refuses below, so the
  // result has to be checked before use.
  EXPECT_EQ(AppIdFromTitle("\xE6\x97\xA5\xE6\x9C\xAC"), "");
  EXPECT_EQ(AppIdFromTitle(std::string(300, 'a')).size(), 200u);
  EXPECT_TRUE(IsAppId("{6F1A-22}"));
  EXPECT_FALSE(IsAppId("a\\b"));
  EXPECT_FALSE(IsAppId("with space"));
  EXPECT_FALSE(IsAppId(""));
}

TEST(PackUninstall, ManifestShortcutTables) {
  PackValues values = ParseManifest(
      "[[shortcut]]\nname = \"Demo\"\ntarget = 'bin\\app.exe'\narguments = \"-x\"\n"
      "[[shortcut]]\nname = \"Help\"\ntarget = \"help.chm\"\n"
      "[[desktop_shortcut]]\nname = \"Demo\"\ntarget = 'bin\\app.exe'\n",
      "/m", "setup.toml");
  // Each table becomes one string of the form ParseShortcut reads, in the manifest's order.
  // Without arguments the comma is left out too.
  EXPECT_EQ(values.at("shortcut").list,
            (std::vector<std::string>{"Demo=bin\\app.exe,-x", "Help=help.chm"}));
  EXPECT_EQ(values.at("desktop_shortcut").list, (std::vector<std::string>{"Demo=bin\\app.exe"}));
  // A plain string in place of tables, a key the table does not know, and a name that is not a
  // string all end in the same message.
  for (const char *bad : {"shortcut = \"Demo=app.exe\"\n", "[[shortcut]]\nname = \"a\"\nicon = 1\n",
                          "[[shortcut]]\nname = 2\n"}) {
    try {
      ParseManifest(bad, "/m", "setup.toml");
      // Reached only when nothing was thrown; without it a manifest that is wrongly accepted would
      // pass unnoticed.
      ADD_FAILURE() << bad;
    } catch (const SatchelError &e) {
      EXPECT_NE(std::string(e.what()).find("must be an array of tables"), std::string::npos)
          << e.what();
    }
  }
}
}  // namespace
