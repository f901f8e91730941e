/*
 * Checks how a reader's error becomes what the panel shows. Locate takes the line and column out
 * of a message that names the scene's path, Excerpt cuts that line out of the text and sets a
 * caret below it, and ShowError is held to the same result on a live panel. The two static steps
 * are tested from tables, the panel by one walk from hidden to shown and back to hidden.
 */
#include "shell/CErrorPanel.h"

#include "tests/shell/ShellTest.h"

#include <QTest>

/** \brief The reader's message whole, with the line it points at and a caret under its column. */
class CErrorPanelTest : public QObject {
    Q_OBJECT

private slots:
    // A position counts only when two numbers from 1 upwards directly follow this very path, so
    // 0:0, x:12 and another file's 3:12 are refused. The numbers are compared only for a hit,
    // because a refusal points at nothing.
    void locateReadsTheLineAndColumnAfterThePath() {
        struct Case {
            const char* message;
            bool found;
            int line;
            int column;
        };
        const Case cases[] = {
            {"/s/a.vsc:3:12: unknown property 'radiuss'", true, 3, 12},
            {"/s/a.vsc:21:1: expected '}'", true, 21, 1},
            {"/s/a.vsc: no light", false, 0, 0},
            {"/s/b.vsc:3:12: another file", false, 0, 0},
            {"/s/a.vsc:x:12: not a number", false, 0, 0},
            {"/s/a.vsc:0:0: nowhere", false, 0, 0},
            {"Cannot open /s/a.vsc: No such file or directory.", false, 0, 0},
        };
        for (const Case& c : cases) {
            int line = 0;
            int column = 0;
            const bool found = CErrorPanel::Locate(QString::fromUtf8(c.message),
                                                   QStringLiteral("/s/a.vsc"), &line, &column);
            QVERIFY2(found == c.found, c.message);
            if (found) {
                QCOMPARE(line, c.line);
                QCOMPARE(column, c.column);
            }
        }
    }

    void excerptPutsTheCaretUnderTheColumn() {
        struct Case {
            const char* name;
            QByteArray text;
            int line;
            int column;
            QString excerpt;
        };
        // Lines and columns start at 1, so column 11 puts ten spaces before the caret. Tabs are
        // copied into the caret's line to keep it aligned. In the UTF-8 row the x is byte 10, but
        // only seven characters stand before it, as each é takes two bytes.
        const Case cases[] = {
            {"third line", "a\nb\nsphere  { radiuss 30 }\n", 3, 11,
             QStringLiteral("sphere  { radiuss 30 }\n          ^")},
            {"first column", "oops\n", 1, 1, QStringLiteral("oops\n^")},
            {"tabs line up", "\tsphere {\tradiuss 3 }", 1, 11,
             QStringLiteral("\tsphere {\tradiuss 3 }\n\t        \t^")},
            // Columns count bytes: the caret goes under the character, not under a byte of it.
            {"UTF-8 before the column", "// \xc3\xa9t\xc3\xa9 x", 1, 10,
             QStringLiteral("// \u00e9t\u00e9 x\n       ^")},
            {"carriage return dropped", "bad\r\nnext\r\n", 1, 2, QStringLiteral("bad\n ^")},
            {"at the end of the file", "last", 1, 5, QStringLiteral("last\n    ^")},
            {"past the last line", "one\n", 3, 1, QString()},
        };
        for (const Case& c : cases) {
            QCOMPARE(CErrorPanel::Excerpt(c.text, c.line, c.column), c.excerpt);
        }
    }

    void panelShowsTheMessageAndLineAndGoesWhenCleared() {
        CErrorPanel panel;
        panel.resize(200, 100);
        QVERIFY(panel.isHidden());
        const QString message = QStringLiteral(
            "/very/long/folder/name/that/is/longer/than/the/panel/a.vsc:2:3: "
            "unknown property 'x'");
        // 2:3 picks the second line of the text, where the x in column 3 gets two spaces before
        // its caret.
        panel.ShowError(message,
                        QStringLiteral("/very/long/folder/name/that/is/longer/than/the/"
                                       "panel/a.vsc"),
                        "light { }\n  x 1\n");
        QVERIFY(!panel.isHidden());
        QCOMPARE(panel.GetMessage(), message);
        QCOMPARE(panel.GetExcerpt(), QStringLiteral("  x 1\n  ^"));
        // A message that points nowhere shows alone.
        panel.ShowError(QStringLiteral("Cannot read: gone."), QStringLiteral("/a.vsc"), "x");
        QCOMPARE(panel.GetExcerpt(), QString());
        QVERIFY(!panel.isHidden());
        panel.Clear();
        QVERIFY(panel.isHidden());
        QCOMPARE(panel.GetMessage(), QString());
    }
};

VEMBLO_SHELL_TEST_MAIN(CErrorPanelTest)

#include "CErrorPanelTest.moc"
