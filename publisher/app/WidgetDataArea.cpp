/*
 * Shows one table row per task, built from cell widgets (a play button and elided labels), and
 * below it a field with the selected row's URL and a Copy button. OnAddItem adds rows. Apart from
 * Release, only OnUpdateTable changes or removes rows, and it does so from task reports. User
 * actions never touch the rows themselves: they emit SigStartTask, or SigStopTask with a task id,
 * the removal flag set for Delete and Clear. After every report SigTaskCountZero tells whether the
 * table is empty. Init must succeed before the slots act. Release, also run by the destructor,
 * frees everything.
 */
#include "WidgetDataArea.h"

#include "ElidedCellLabel.h"
#include "FluminoTexts.h"
#include "FluminoResources.h"
#include "MessageBoxes.h"
#include "QPlayButton.h"
#include "QTableWidgetEx.h"
#include "SkinButtons.h"
#include "TaskUrl.h"
#include "WidgetsEx.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidgetItem>
#include <QVBoxLayout>

namespace {

// One header column: its language key, its default text and its starting width in pixels.
struct ColumnLayout {
    const char* pszKey;
    const char* pszDefault;
    int nWidth;
};

// The columns fit the window's starting width without a sideways scroll bar: the time column is
// as wide as its text needs, the name and protocol columns give up the room for it, and the URL
// column takes whatever is left (0: the rest). A URL wider than that is whole in the selected-URL
// field and in the cell's tooltip.
const ColumnLayout kColumns[WidgetDataArea::COL_COUNT] = {
    {"IDS_TRS_OPERATE", "Operate", 70},           {"IDS_TRS_STREAM_NAME", "Stream Name", 120},
    {"IDS_TRS_PUBLIC_STATE", "Public State", 77}, {"IDS_TRS_PUBLIC_PROTOCOL", "Protocol", 80},
    {"IDS_TRS_PUBLIC_TIME", "Public Time", 150},  {"IDS_TRS_TASKURL", "Task Url", 0},
};

// Gives both bars thin rounded handles on a transparent track.
const char* const kScrollBarStyle =
    "QScrollBar{background:transparent; height:12px;}QScrollBar::handle{background:lightgray; border:2px solid "
    "transparent; border-radius:5px;}QScrollBar::handle:hover{background:gray;}QScrollBar::sub-line{background:"
    "transparent;}QScrollBar::add-line{background:transparent;}";

} // namespace

WidgetDataArea::WidgetDataArea(QWidget* parent) : QWidget(parent) {}

WidgetDataArea::~WidgetDataArea()
{
    Release();
}

bool WidgetDataArea::Init()
{
    InitFluminoResources();
    const QFont font = FluminoFont(10);

    // If the table's own Init fails, Release deletes the table and Init returns false before any
    // other part exists.
    m_pTable = new QTableWidgetEx();
    if (!m_pTable->Init()) {
        Release();
        return false;
    }
    m_pTable->setColumnCount(COL_COUNT);
    m_pTable->verticalHeader()->setVisible(false);
    // Whole rows are selected, several at once, and cells never enter editing.
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setFrameShape(QFrame::NoFrame);
    m_pTable->setShowGrid(true);
    m_pTable->setStyleSheet("selection-background-color:rgb(200, 200 , 200);");
    m_pTable->horizontalScrollBar()->setStyleSheet(kScrollBarStyle);
    m_pTable->verticalScrollBar()->setStyleSheet(kScrollBarStyle);
    m_pTable->horizontalHeader()->setFixedHeight(32);
    // A selected row would set every header text in bold, too wide for the narrow columns it fits now.
    m_pTable->horizontalHeader()->setHighlightSections(false);
    m_pTable->horizontalHeader()->setStyleSheet(
        "QHeaderView::section {                        border: 1px solid #d6d6d6;                        "
        "background-image: url(:/Resources/transcoding_list_bg.png);}");
    for (int nCol = 0; nCol < COL_COUNT; ++nCol) {
        auto* pItem = new QTableWidgetItem(FluminoText(kColumns[nCol].pszKey, kColumns[nCol].pszDefault));
        pItem->setFont(font);
        // Every header except the first (Operate) is centred.
        if (nCol > COL_OPERATE)
            pItem->setTextAlignment(Qt::AlignCenter);
        m_pTable->setHorizontalHeaderItem(nCol, pItem);
        // A zero width, used only by the URL column, keeps Qt's default width, and the stretched
        // last section gives that column the rest.
        if (kColumns[nCol].nWidth > 0)
            m_pTable->setColumnWidth(nCol, kColumns[nCol].nWidth);
    }

    m_pLabelSelUrl = new QLabel(FluminoText("IDS_TRS_TARURL", "TargetUrl"), this);

    m_pLiEdSelTaskUrl = new QLineEditEx(this);
    m_pLiEdSelTaskUrl->setFixedHeight(25);
    m_pLiEdSelTaskUrl->setObjectName("m_pLiEdSelTaskUrl");
    m_pLiEdSelTaskUrl->setStyleSheet("#m_pLiEdSelTaskUrl{\nbackground-color: rgb(255, 255, 255);\n}");
    m_pLiEdSelTaskUrl->setContextMenuPolicy(Qt::NoContextMenu);

    // The picture is stretched to the button: the small Copy button keeps the full look of the strip.
    m_pSkinBtnCopy = new StretchSkinButton(this);
    m_pSkinBtnCopy->setFixedSize(40, 25);
    // Copy stays disabled until a row is clicked and its URL shown.
    m_pSkinBtnCopy->setEnabled(false);
    const QColor clrText(192, 196, 200);
    m_pSkinBtnCopy->SetCenterWndText(FluminoText("IDS_TRS_TARCOPY", "UrlCopy"), font, clrText, clrText, clrText,
                                     clrText);
    m_pSkinBtnCopy->SetBitmap(":/Resources/btns_2.png", false, false);

    m_pLayoutTable = new QHBoxLayout();
    m_pLayoutTable->addSpacing(11);
    m_pLayoutTable->addWidget(m_pTable);
    m_pLayoutTable->addSpacing(11);
    m_pLayoutUrl = new QHBoxLayout();
    m_pLayoutUrl->addSpacing(11);
    m_pLayoutUrl->addWidget(m_pLabelSelUrl);
    m_pLayoutUrl->addWidget(m_pLiEdSelTaskUrl);
    m_pLayoutUrl->addWidget(m_pSkinBtnCopy);
    m_pLayoutUrl->addStretch();
    // The main layout is installed on this widget and takes the two row layouts as its children.
    m_pLayoutMain = new QVBoxLayout(this);
    m_pLayoutMain->addLayout(m_pLayoutTable);
    m_pLayoutMain->addLayout(m_pLayoutUrl);
    m_pLayoutMain->setContentsMargins(0, 0, 0, 1);

    if (!connect(m_pTable, &QTableWidgetEx::SigDelItem, this, &WidgetDataArea::OnDelItem)
        || !connect(m_pTable, &QTableWidgetEx::SigClear, this, &WidgetDataArea::OnClear)
        || !connect(m_pTable, &QTableWidgetEx::SigCopy, this, &WidgetDataArea::OnCopyClicpBroad)
        || !connect(m_pTable, &QTableWidgetEx::SigStart, this, &WidgetDataArea::OnStartTask)
        || !connect(m_pTable, &QTableWidgetEx::SigStop, this, &WidgetDataArea::OnStopTask)
        || !connect(m_pSkinBtnCopy, &QAbstractButton::pressed, this, &WidgetDataArea::OnCopyClicpBroad)
        || !connect(m_pTable, &QTableWidget::cellClicked, this, &WidgetDataArea::OnTableItemChanged)) {
        Release();
        return false;
    }
    return true;
}

void WidgetDataArea::Release()
{
    // Clearing the rows first deletes their cell widgets while the table still exists.
    if (m_pTable)
        m_pTable->setRowCount(0);
    // The layouts first: they only arrange the widgets deleted next.
    delete m_pLayoutMain; // owns the two row layouts
    m_pLayoutMain = nullptr;
    m_pLayoutTable = nullptr;
    m_pLayoutUrl = nullptr;
    delete m_pTable;
    m_pTable = nullptr;
    delete m_pLabelSelUrl;
    m_pLabelSelUrl = nullptr;
    delete m_pLiEdSelTaskUrl;
    m_pLiEdSelTaskUrl = nullptr;
    delete m_pSkinBtnCopy;
    m_pSkinBtnCopy = nullptr;
}

QPlayButton* WidgetDataArea::PlayButtonAt(int nRow) const
{
    // qobject_cast gives null when the cell is empty or holds some other widget, so callers test
    // the result.
    return m_pTable ? qobject_cast<QPlayButton*>(m_pTable->cellWidget(nRow, COL_OPERATE)) : nullptr;
}

QLabel* WidgetDataArea::LabelAt(int nRow, int nColumn) const
{
    return m_pTable ? qobject_cast<QLabel*>(m_pTable->cellWidget(nRow, nColumn)) : nullptr;
}

QLabel* WidgetDataArea::NewCellLabel(const QString& strText, Qt::TextElideMode eMode) const
{
    // The label has no parent until setCellWidget hands it to the table.
    auto* pLabel = new ElidedCellLabel(strText, eMode);
    pLabel->setFont(FluminoFont(10));
    pLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return pLabel;
}

void WidgetDataArea::OnAddItem(int nType, int nTaskId, QString strTaskName, int nProtocol, QString strUrlTail)
{
    if (!m_pTable)
        return;
    // A new task always goes to the end of the table.
    const int nRow = m_pTable->rowCount();
    m_pTable->InsertRow(nRow);

    // Without a parent the button would be a window of its own until the table takes it: give it the
    // viewport at once so it never shows as one.
    auto* pButton = new QPlayButton(nTaskId, m_pTable->viewport(), Qt::FramelessWindowHint);
    if (!connect(pButton, &QPlayButton::SigStateChange, this, &WidgetDataArea::OnStateChange)) {
        delete pButton;
        return;
    }
    // A new row shows Failed with no picture until its first report arrives.
    pButton->SetState(PUBLISH_FAILED);
    m_pTable->setCellWidget(nRow, COL_OPERATE, pButton);
    QLabel* pName = NewCellLabel(strTaskName);
    pName->setToolTip(strTaskName);
    m_pTable->setCellWidget(nRow, COL_NAME, pName);
    m_pTable->setCellWidget(nRow, COL_STATE, NewCellLabel(FluminoText("IDS_TRS_FAIL", "Failed")));
    // Only the two protocol codes get a label; any other code leaves the cell empty.
    if (nProtocol == PROTOCOL_HLS)
        m_pTable->setCellWidget(nRow, COL_PROTOCOL, NewCellLabel("HLS"));
    else if (nProtocol == PROTOCOL_RTSP)
        m_pTable->setCellWidget(nRow, COL_PROTOCOL, NewCellLabel("RTSP"));
    // The time is when the row was added, not when publishing began.
    m_pTable->setCellWidget(nRow, COL_TIME, NewCellLabel(QDateTime::currentDateTime().toString("yyyy.MM.dd hh:mm:ss")));
    // Elided in the middle so both ends of the URL stay visible; the tooltip holds it whole.
    QLabel* pUrl = NewCellLabel(TaskUrl(nType, nProtocol, strUrlTail), Qt::ElideMiddle);
    pUrl->setToolTip(pUrl->text());
    m_pTable->setCellWidget(nRow, COL_URL, pUrl);
}

void WidgetDataArea::OnUpdateTable(STTASKINFO info)
{
    if (!m_pTable)
        return;
    // Every row is checked, so the report reaches the row whose button carries its task id.
    for (int nRow = 0; nRow < m_pTable->rowCount(); ++nRow) {
        QPlayButton* pButton = PlayButtonAt(nRow);
        QLabel* pState = LabelAt(nRow, COL_STATE);
        if (!pButton || !pState)
            return;
        if (pButton->GetTaskId() != info.nTaskId)
            continue;
        switch (info.nState) {
        case PUBLISH_SUCCEEDED:
            pButton->SetState(PUBLISH_SUCCEEDED);
            pState->setText(FluminoText("IDS_TRS_SUCCESS", "Successed"));
            break;
        case PUBLISH_FAILED:
            pButton->SetState(PUBLISH_FAILED);
            pState->setText(FluminoText("IDS_TRS_FAIL", "Failed"));
            break;
        case PUBLISH_STOPPED:
            pButton->SetState(PUBLISH_STOPPED);
            pState->setText(FluminoText("IDS_TRS_PAUSE", "Pause"));
            // Only a stopped report can remove a row, and only when its bRemove flag is set; the
            // state is set first.
            if (info.bRemove) {
                m_pTable->RemoveRow(nRow);
                // Stepping back keeps the loop on the row that moved into the removed one's place.
                --nRow;
                // The URL field is cleared on any removal, even when it showed another row,
                // because RemoveRow has forgotten the selected row.
                m_pLiEdSelTaskUrl->clear();
                if (m_pTable->rowCount() == 0)
                    m_pSkinBtnCopy->setEnabled(false);
            }
            break;
        default: break;
        }
    }
    // Sent after every report, even when no row matched, and true once the table is empty.
    emit SigTaskCountZero(m_pTable->rowCount() == 0);
}

void WidgetDataArea::OnStateChange(int nTaskId, EPublishState eState)
{
    // A start request becomes SigStartTask and a stop request becomes SigStopTask without removal;
    // other states are ignored.
    if (eState == PUBLISH_SUCCEEDED)
        emit SigStartTask(nTaskId);
    else if (eState == PUBLISH_STOPPED)
        emit SigStopTask(nTaskId, false);
}

void WidgetDataArea::OnStartTask(int nTaskId)
{
    emit SigStartTask(nTaskId);
}

void WidgetDataArea::OnStopTask(int nTaskId)
{
    emit SigStopTask(nTaskId, false);
}

void WidgetDataArea::OnDelItem()
{
    // Only the row recorded by the table's mouse handler is deleted; after an insertion or removal
    // a row must be clicked again.
    if (!m_pTable || m_pTable->GetSelRow() < 0)
        return;
    if (QPlayButton* pButton = PlayButtonAt(m_pTable->GetSelRow()))
        emit SigStopTask(pButton->GetTaskId(), true);
}

void WidgetDataArea::OnClear()
{
    if (!m_pTable || m_pTable->rowCount() == 0)
        return;
    const int nAnswer = CustomMessageBox::MsgBox(
        this,
        FluminoText("IDS_MainWnd_ConfirmClearPlaylist",
                    "List of files will be cleared, please confirm whether this operation?"),
        FluminoText("IDS_Global_Information", "Information"), CustomMessageBox::STYLE_QUESTION);
    // Any answer other than 1 leaves the tasks running.
    if (nAnswer != 1)
        return;
    StopAllTasks();
}

void WidgetDataArea::StopAllTasks()
{
    if (!m_pTable)
        return;
    // Ids first: a receiver may already change the table while we walk it.
    QList<int> taskIds;
    // Ids are gathered from the last row up, so the removal requests go out from the bottom to the
    // top.
    for (int nRow = m_pTable->rowCount() - 1; nRow >= 0; --nRow) {
        QPlayButton* pButton = PlayButtonAt(nRow);
        if (!pButton)
            break;
        taskIds.append(pButton->GetTaskId());
    }
    for (int nTaskId : taskIds)
        emit SigStopTask(nTaskId, true);
}

void WidgetDataArea::OnTableItemChanged(int nRow, int /*nColumn*/)
{
    QLabel* pUrl = LabelAt(nRow, COL_URL);
    if (!pUrl)
        return;
    // Any click on a row, including a right press the table reports as a click, shows that row's
    // URL and enables Copy.
    m_pLiEdSelTaskUrl->setText(pUrl->text());
    m_pSkinBtnCopy->setEnabled(true);
}

void WidgetDataArea::OnCopyClicpBroad()
{
    if (!m_pLiEdSelTaskUrl)
        return;
    // Copies the field's text to the system clipboard, not to the selection buffer.
    QApplication::clipboard()->setText(QString::fromLocal8Bit(m_pLiEdSelTaskUrl->text().toLocal8Bit()),
                                       QClipboard::Clipboard);
}
