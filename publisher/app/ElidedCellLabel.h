// A text cell of the task table. A task name or an address wider than its column would otherwise be
// cut at both ends of a centred label, hiding the scheme, the host and the stream name alike; this
// label shortens what it shows with an ellipsis instead, while text() stays the whole text.
#pragma once

#include <QLabel>

class ElidedCellLabel : public QLabel {
public:
    ElidedCellLabel(const QString& strText, Qt::TextElideMode eMode, QWidget* parent = nullptr);

    // What the cell shows at its present width: the whole text when it fits.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_eMode;
};
