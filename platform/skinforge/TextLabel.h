// A label whose colour and font are set in one call, in a way that survives the style sheets of its
// ancestors (a dialog sheet saying "QLabel { color: ... }" does not override it).
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

class TextLabel : public QLabel {
    Q_OBJECT
public:
    explicit TextLabel(QWidget* parent = nullptr);

    // Text colour (alpha honoured), font family, size in points, bold or normal weight. An empty family
    // keeps the application's family. Whatever style sheet the caller gave the label itself is kept.
    void SetFontCfg(const QColor& clrText, const QString& strFamily, int nPointSize, bool bBold);

    // The same for any widget: font and palette text colour, plus a marked block in the widget's own
    // style sheet that is replaced, not appended, on the next call. Used by the other skinned widgets.
    static void ApplyFontCfg(QWidget* pWidget, const QColor& clrText, const QString& strFamily, int nPointSize,
                             bool bBold);
};
