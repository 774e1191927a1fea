// Build tool: turns the player's HTML manual into a PDF with Qt's own PDF writer.
// Usage: ostrana_mkmanual IN.html OUT.pdf
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv)
{
    // The application object comes first because QTextDocument's layout and QPdfWriter need one
    // for fonts.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ostrana_mkmanual IN.html OUT.pdf\n");
        // Exit codes: 2 for a wrong argument count, 1 for an unreadable input or no output file, 0
        // on success.
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "ostrana_mkmanual: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument doc;
    // The HTML is always read as UTF-8, while both paths are decoded with the local 8-bit codec.
    doc.setHtml(QString::fromUtf8(in.readAll()));
    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    // The PDF title is the HTML's title element, empty when it has none.
    writer.setTitle(doc.metaInformation(QTextDocument::DocumentTitle));
    writer.setCreator(QStringLiteral("Ostrana"));
    doc.print(&writer);
    // print reports no error, so the output file's existence is the only success test.
    return QFile::exists(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
