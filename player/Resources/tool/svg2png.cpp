// Build-time tool: renders each SVG picture at its own size into a PNG of the same name.
//   ostrana_svg2png OUTPUT_FOLDER picture.svg ...
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char* argv[])
{
    // No display is needed for rendering into an image.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    // At least one SVG must follow the output folder. Exit code 2 marks a usage error and 1 a
    // picture that failed.
    if (args.size() < 3) {
        err << "usage: ostrana_svg2png OUTPUT_FOLDER picture.svg ...\n";
        return 2;
    }
    const QString strOutDir = args.at(1);
    int nFailed = 0;
    for (int i = 2; i < args.size(); ++i) {
        const QString& strSvg = args.at(i);
        QSvgRenderer renderer(strSvg);
        // The picture is rendered at the size the SVG declares; one without a size counts as
        // failed.
        const QSize size = renderer.defaultSize();
        if (!renderer.isValid() || size.isEmpty()) {
            err << "ostrana_svg2png: cannot read " << strSvg << "\n";
            ++nFailed;
            continue;
        }
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A transparent fill keeps the areas the SVG leaves unpainted see-through in the PNG.
        image.fill(Qt::transparent);
        {
            // The painter ends with this block, so the image is finished before it is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        // completeBaseName drops only the last suffix, so "a.b.svg" becomes "a.b.png".
        const QString strPng =
            strOutDir + QLatin1Char('/') + QFileInfo(strSvg).completeBaseName() + QStringLiteral(".png");
        if (!image.save(strPng, "PNG")) {
            err << "ostrana_svg2png: cannot write " << strPng << "\n";
            ++nFailed;
        }
    }
    return nFailed == 0 ? 0 : 1;
}
