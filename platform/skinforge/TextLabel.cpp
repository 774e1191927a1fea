/*
 * Styles a widget's text colour and font in three places at once: its font, its palette, and a
 * marked block appended to its own style sheet. The block sits between the kCfgBegin and kCfgEnd
 * markers. Each later call strips the previous block before appending a new one, leaving the rest
 * of the caller's sheet unchanged. SetFontCfg applies this to the label itself; the static
 * ApplyFontCfg works on any widget.
 */
#include "TextLabel.h"

#include <QFont>
#include <QPalette>

namespace {

const char kCfgBegin[] = "/*FontCfg*/";
const char kCfgEnd[] = "/*FontCfgEnd*/";

QString RemoveCfgBlock(QString strSheet)
{
    const int nBegin = strSheet.indexOf(QLatin1String(kCfgBegin));
    if (nBegin < 0)
        return strSheet;
    // The end marker is searched for only after the begin marker. Without it, everything from the
    // begin marker on is dropped.
    const int nEnd = strSheet.indexOf(QLatin1String(kCfgEnd), nBegin);
    if (nEnd < 0)
        return strSheet.left(nBegin);
    // sizeof counts the terminating null, so sizeof - 1 is the marker's length. The removed span
    // runs from the begin marker through the end marker.
    strSheet.remove(nBegin, nEnd + int(sizeof(kCfgEnd)) - 1 - nBegin);
    return strSheet;
}

QString CssFamily(const QString& strFamily)
{
    QString strEscaped = strFamily;
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again.
    strEscaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + strEscaped + QLatin1Char('"');
}

} // namespace

TextLabel::TextLabel(QWidget* parent) : QLabel(parent) {}

void TextLabel::SetFontCfg(const QColor& clrText, const QString& strFamily, int nPointSize, bool bBold)
{
    ApplyFontCfg(this, clrText, strFamily, nPointSize, bBold);
}

void TextLabel::ApplyFontCfg(QWidget* pWidget, const QColor& clrText, const QString& strFamily, int nPointSize,
                             bool bBold)
{
    if (!pWidget)
        return;

    QFont font = pWidget->font();
    if (!strFamily.isEmpty())
        font.setFamily(strFamily);
    // A size of zero or less keeps the widget's current size; boldness is always set, either way.
    if (nPointSize > 0)
        font.setPointSize(nPointSize);
    font.setBold(bBold);
    pWidget->setFont(font);

    QPalette pal = pWidget->palette();
    pal.setColor(QPalette::WindowText, clrText);
    pal.setColor(QPalette::Text, clrText);
    pWidget->setPalette(pal);

    // Declarations that restate the above, so ancestor sheets cannot win over them.
    QString strDecl = QString::asprintf("color: rgba(%d, %d, %d, %d); font-weight: %s;", clrText.red(), clrText.green(),
                                        clrText.blue(), clrText.alpha(), bBold ? "bold" : "normal");
    if (nPointSize > 0)
        strDecl += QString::asprintf(" font-size: %dpt;", nPointSize);
    if (!strFamily.isEmpty())
        strDecl += QLatin1String(" font-family: ") + CssFamily(strFamily) + QLatin1Char(';');

    const QString strOwn = RemoveCfgBlock(pWidget->styleSheet()).trimmed();
    QString strBlock;
    // A brace means the remaining sheet holds rule blocks, so the block is written as a rule too
    // rather than as bare declarations.
    if (strOwn.contains(QLatin1Char('{'))) {
        // The caller's sheet uses selectors; ours must too. An object name makes it as specific as theirs.
        // The nearest Qt class is the type: a namespaced class name cannot be written as a selector.
        QString strSelector = QStringLiteral("QWidget");
        // Walks from the widget's own class towards QObject; a TextLabel, for example, resolves to
        // QLabel.
        for (const QMetaObject* mo = pWidget->metaObject(); mo; mo = mo->superClass()) {
            const QString strName = QLatin1String(mo->className());
            if (strName.startsWith(QLatin1Char('Q'))) {
                strSelector = strName;
                break;
            }
        }
        if (!pWidget->objectName().isEmpty())
            strSelector += QLatin1Char('#') + pWidget->objectName();
        strBlock = strSelector + QLatin1String(" { ") + strDecl + QLatin1String(" }");
    } else {
        // Empty or bare declarations: stay a bare declaration list; later declarations win.
        strBlock = strDecl;
    }

    QString strSheet = strOwn;
    // A trailing bare declaration is closed with a semicolon, so the appended block does not run
    // into it.
    if (!strSheet.isEmpty() && !strSheet.endsWith(QLatin1Char(';')) && !strSheet.endsWith(QLatin1Char('}')))
        strSheet += QLatin1Char(';');
    if (!strSheet.isEmpty())
        strSheet += QLatin1Char(' ');
    strSheet += QLatin1String(kCfgBegin) + strBlock + QLatin1String(kCfgEnd);
    pWidget->setStyleSheet(strSheet);
}
