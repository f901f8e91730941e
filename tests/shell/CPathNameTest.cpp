/*
 * Checks that a file name survives the way from bytes to QString and back even where it is not
 * valid UTF-8, and that its readable form shows a replacement character for each byte that cannot
 * be decoded. The same table row feeds both checks.
 */
#include "shell/CPathName.h"

#include <QTest>

/** \brief File names carried as their bytes through text, and shown readably. */
class CPathNameTest : public QObject {
    Q_OBJECT

private slots:
    void bytesComeBackUnchanged_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("readable");
        QTest::newRow("ascii") << QByteArray("/tmp/scene.txt") << QStringLiteral("/tmp/scene.txt");
        QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9 \xf0\x9f\x8e\xa8")
                               << QStringLiteral("caf\u00e9 \U0001F3A8");
        // The byte e9 opens a three-byte sequence but a full stop follows, so it alone is replaced
        // and the rest stays readable.
        QTest::newRow("latin-1 byte")
            << QByteArray("caf\xe9.txt") << QStringLiteral("caf\ufffd.txt");
        QTest::newRow("truncated sequence")
            << QByteArray("/tmp/\xef\xbf") << QStringLiteral("/tmp/\ufffd\ufffd");
        // The two bytes would decode to 2f, a slash, in a longer form than needed; UTF-8 forbids
        // that, so both are replaced.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QStringLiteral("\ufffd\ufffd");
        // These bytes would give U+DC80, half of a surrogate pair, which is not a character by
        // itself.
        QTest::newRow("encoded surrogate")
            << QByteArray("\xed\xb2\x80") << QStringLiteral("\ufffd\ufffd\ufffd");
        // The value would be U+110000, one past the last code point, U+10FFFF.
        QTest::newRow("past unicode")
            << QByteArray("\xf4\x90\x80\x80") << QStringLiteral("\ufffd\ufffd\ufffd\ufffd");
        // The first four bytes are one valid character, held in QString as a surrogate pair; the
        // stray bytes after it must not be confused with it.
        QTest::newRow("high bytes after a pair")
            << QByteArray("\xf0\x9f\x8e\xa8\xff\x80") << QStringLiteral("\U0001F3A8\ufffd\ufffd");
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void bytesComeBackUnchanged() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, readable);
        const QString name = CPathName::FromBytes(bytes);
        QCOMPARE(CPathName::ToBytes(name), bytes);
        QCOMPARE(CPathName::ToStdString(name), bytes.toStdString());
        QCOMPARE(CPathName::Readable(name), readable);
    }

    void textFromElsewhereIsWrittenAsUtf8() {
        const QString name = QStringLiteral("na\u00efve \U0001F3A8");
        QCOMPARE(CPathName::ToBytes(name), name.toUtf8());
        QCOMPARE(CPathName::FromBytes(name.toUtf8()), name);
    }

    void argumentsKeepTheirBytes() {
        const char* argv[] = {"vemblo", "/tmp/\xff"};
        const QStringList arguments = CPathName::Arguments(2, argv);
        QCOMPARE(arguments.size(), 2);
        QCOMPARE(arguments.first(), QStringLiteral("vemblo"));
        // The byte ff occurs nowhere in UTF-8, so an ordinary text conversion would have lost it.
        QCOMPARE(CPathName::ToBytes(arguments.last()), QByteArray("/tmp/\xff"));
    }
};

QTEST_APPLESS_MAIN(CPathNameTest)

#include "CPathNameTest.moc"
