// The cut-progress bar: a background picture with the done part drawn from a fill picture. The value
// stays below the maximum, so the bar never shows completely full.
#pragma once

#include <QPixmap>
#include <QWidget>

class QProgressBarEx : public QWidget {
    Q_OBJECT
public:
    explicit QProgressBarEx(QWidget* pParent = nullptr);

    bool SetPixmaps(const QString& strBackground, const QString& strFill);
    bool SetMaximum(unsigned nMax);
    bool SetValue(unsigned nValue);
    unsigned GetMaximum() const { return m_nMaximum; }
    unsigned GetValue() const { return m_nValue; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_pixBackground;
    QPixmap m_pixFill;
    unsigned m_nMaximum = 100;
    unsigned m_nValue = 0;
};
