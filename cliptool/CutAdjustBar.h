// The range bar under the preview: a track with a begin and an end cursor the user drags. It holds the
// cut range in whole units (the dialog uses seconds) and reports every drag with Sig_ChangeValue.
// Setters keep 0 <= begin < end <= maximum and emit nothing.
#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

class CutAdjustBar : public QWidget {
    Q_OBJECT
public:
    explicit CutAdjustBar(QWidget* pParent = nullptr);
    ~CutAdjustBar() override;

    bool Init();
    bool SetupUI(QWidget* pThis);
    // False for 0 or the current maximum; otherwise the range becomes 0..nMax.
    bool SetMaxValue(unsigned nMax);
    // Back to 0..nMax whatever the maximum was: an open of a recording as long as the last one must
    // not keep the last one's cursors.
    bool ResetRange(unsigned nMax);
    unsigned GetMaxValue() const { return m_nMaxValue; }
    bool IsBeginSelected() const { return m_bBeginSelected; }
    unsigned GetValue(bool bBegin) const { return bBegin ? m_nBeginValue : m_nEndValue; }
    bool SetValue(bool bBegin, unsigned nValue);
    bool SetIdle(bool bIdle);
    bool IsIdle() const { return m_bIdle; }
    bool UpdateCursors();
    void ReleaseUI();

Q_SIGNALS:
    void Sig_ChangeValue(bool bBeginOrEnd, int nValue);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The value under an x position of the bar's own; negative left of the track.
    long long ValueAt(int nX) const;
    void SetCursorPictures();

    QVBoxLayout* verticalLayout = nullptr;
    QLabel* m_pLabelProgress = nullptr;
    QLabel* m_pLabelCursorEnd = nullptr;
    QLabel* m_pLabelCursorBegin = nullptr;
    unsigned m_nMaxValue = 100;
    bool m_bBeginSelected = true;
    unsigned m_nBeginValue = 0;
    unsigned m_nEndValue = 100;
    bool m_bDragBegin = false;
    bool m_bDragEnd = false;
    bool m_bIdle = true;
};
