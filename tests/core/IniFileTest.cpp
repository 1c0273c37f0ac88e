/*
 * Checks TIniFile reading and writing against settings files written into a temporary folder. The
 * read test pins case-insensitive lookup of sections and keys, trimming, the rule that the first
 * occurrence counts, and the integer and boolean conversions. The write test pins that unrelated
 * lines survive and that the saved file uses CR LF. The last test covers a file that does not
 * exist yet and a folder that cannot be written. Writes reach the disk only through UpdateFile, so
 * each write test calls it before reading the bytes back.
 */
#include "core/IniFile.h"
#include "core/CoreError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace pw {
namespace {

// Mixes CR LF and LF-only endings, a comment, a line with no '=', a duplicate key that differs
// only in case and a second [config] section, so each lookup rule below has a line that would
// expose it.
const QByteArray sample = "; settings\r\n"
                          "[Config]\r\n"
                          "  ShowChangeHint =  False  \r\n"
                          "Quoted=\" spaced \"\r\n"
                          "Empty=\r\n"
                          "a line without equals\r\n"
                          "Count=$10\r\n"
                          "showchangehint=True\r\n"
                          "\r\n"
                          "[URL]\n"
                          "HelpPage=http://h/?a=b\n"
                          "[config]\n"
                          "Late=1\n";

TEST(IniFile, ReadsByTheWindowsRules)
{
    test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("config.cfg"));
    test::WriteFileBytes(file, sample);
    const TIniFile ini(file);
    // The first ShowChangeHint line wins over the later showchangehint=True, and '  False  ' is
    // trimmed to False.
    EXPECT_EQ(ini.ReadString(QStringLiteral("CONFIG"), QStringLiteral("SHOWCHANGEHINT"), QStringLiteral("x")),
              QStringLiteral("False"))
        << "names ignore case, values are trimmed, the first key counts";
    // The surrounding quotes are removed, but the spaces inside them are kept.
    EXPECT_EQ(ini.ReadString(QStringLiteral("config"), QStringLiteral("Quoted"), {}), QStringLiteral(" spaced "));
    // A key that is present with nothing after '=' gives the empty string, not the default.
    EXPECT_EQ(ini.ReadString(QStringLiteral("config"), QStringLiteral("Empty"), QStringLiteral("d")), QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("config"), QStringLiteral("Missing"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("url"), QStringLiteral("helppage"), {}), QStringLiteral("http://h/?a=b"))
        << "split at the first '=' only; LF-only lines read too";
    EXPECT_EQ(ini.ReadString(QStringLiteral("config"), QStringLiteral("Late"), QStringLiteral("d")),
              QStringLiteral("d"))
        << "a second section of the same name is not read";
    // Keys are looked up only within the named section, and ShowChangeHint exists only under
    // Config.
    EXPECT_EQ(ini.ReadString(QStringLiteral("URL"), QStringLiteral("ShowChangeHint"), QStringLiteral("d")),
              QStringLiteral("d"));
    // Comment lines are never keys, even when asked for by their full text.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Config"), QStringLiteral("; settings"), QStringLiteral("d")),
              QStringLiteral("d"));
    // '$10' is read as hexadecimal, giving 16.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("Count"), 0), 16);
    // A value that is not a number falls back to the default.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("Quoted"), 7), 7);
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("Config"), QStringLiteral("ShowChangeHint"), true));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Config"), QStringLiteral("Missing"), true));
    // Count holds $10, a non-zero number, so it reads as true despite the false default.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Config"), QStringLiteral("Count"), false));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("url")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("url"), QStringLiteral("HELPPAGE")));
    // Keys come back in file order and once each. The line without '=' and the duplicate
    // showchangehint are left out, and so is Late from the second [config].
    EXPECT_EQ(ini.ReadSection(QStringLiteral("config")),
              (QStringList{QStringLiteral("ShowChangeHint"), QStringLiteral("Quoted"), QStringLiteral("Empty"),
                           QStringLiteral("Count")}));
}

TEST(IniFile, WritingKeepsOtherLinesAndUsesCrLf)
{
    test::TempFolder folder;
    const QString file = folder.file(QStringLiteral("config.cfg"));
    // Starts with a UTF-8 byte order mark and uses LF-only lines, so the expected bytes show that
    // the mark is kept and every ending is rewritten as CR LF.
    test::WriteFileBytes(file, "\xEF\xBB\xBF; keep me\n[A]\nx = 1\n\n[B]\ny=2\n");
    TIniFile ini(file);
    // The section and key match case-insensitively, so this replaces 'x = 1' in [A], and the line
    // keeps its original spelling x.
    ini.WriteString(QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("10"));
    // A new key in an existing section goes after that section's last key, before the blank line
    // that separates [A] from [B].
    ini.WriteString(QStringLiteral("A"), QStringLiteral("z"), QStringLiteral("3"));
    // A missing section is appended at the end. The CR and the LF in the value each become a
    // space, so the entry stays on one line.
    ini.WriteString(QStringLiteral("C"), QStringLiteral("w"), QStringLiteral("two\r\nlines"));
    ini.UpdateFile();
    EXPECT_EQ(test::ReadFileBytes(file), QByteArray("\xEF\xBB\xBF; keep me\r\n[A]\r\nx=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"
                                                    "[C]\r\nw=two  lines\r\n"));
    // A fresh object reads the written value back unchanged.
    EXPECT_EQ(TIniFile(file).ReadString(QStringLiteral("c"), QStringLiteral("W"), {}), QStringLiteral("two  lines"));
}

TEST(IniFile, MissingFileReadsEmptyAndUnwritableFileRaises)
{
    test::TempFolder folder;
    TIniFile ini(folder.file(QStringLiteral("none.ini")));
    // Reading a file that does not exist returns the default instead of failing.
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
    ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v"));
    // UpdateFile creates the file when it did not exist before.
    ini.UpdateFile();
    EXPECT_EQ(test::ReadFileBytes(folder.file(QStringLiteral("none.ini"))), QByteArray("[s]\r\nk=v\r\n"));

    // The parent folders do not exist. WriteString still succeeds, and only the save in UpdateFile
    // raises CoreError.
    TIniFile nowhere(folder.file(QStringLiteral("missing/folder/x.ini")));
    nowhere.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_THROW(nowhere.UpdateFile(), CoreError);
}

} // namespace
} // namespace pw
