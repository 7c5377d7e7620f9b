/*
 * Takes the USR board at one host address through search, read and save on the GUI thread.
 * search() and start() each hand a blocking UsrK7Network call to the long-task pool, and a future
 * watcher brings the result back to searchFinished() or taskFinished(). The flags m_busy and
 * m_locked, the list selection and the last good read in m_lastRead decide which controls are
 * usable, so updateControls() has to follow a change to them. The Save button needs a successful
 * read of the selected board, and a successful save ends the dialog.
 */
#include "lidar/netsetup/UsrK7NetworkSettingsDialog.h"

#include "guidetab/CheckedSpinBox.h"
#include "lidar/netsetup/NetworkDialogFrame.h"
#include "lidar/netsetup/UsrBoardCredential.h"
#include "platform/threads/WorkerPools.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// Byte positions in the raw settings block. They serve only to show the two values to the user
// after a read.
constexpr int kBaudRateOffset = 67;
constexpr int kWorkModeOffset = 118;

// Reads four bytes as a little-endian number by shifting in the highest byte first: 00 C2 01 00
// gives 0x0001C200, which is 115200. Without the cast to an unsigned byte, a char of 0xC2 could be
// negative and its sign bits would fill the upper part of the result. The caller checks that at +
// 3 lies inside the block.
std::uint32_t blockU32(const QByteArray &block, int at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(block[at + i]);
    return v;
}

}  // namespace

// The default texts are set before the change signals are connected, so filling them in does not
// count as an edit of the credentials.
UsrK7NetworkSettingsDialog::UsrK7NetworkSettingsDialog(const QString &host, QWidget *parent) : QDialog(parent), m_host(host)
{
    setWindowTitle(tr("RPLIDAR / USR-K2 / USR-K7 Network Settings"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(NetworkDialogFrame::descriptionLabel(
        tr("LPX/S2E settings could not be read. Searching USR boards without changing settings.\n"
           "USR-K2 (S1) or USR-K7 firmware 3016 at %1 can be configured here.\n"
           "Saving sets static IPv4 and preserves baudrate, work mode and other parameters.\n"
           "K2 automatically reboots after saving. K7 requires a manual power-cycle.")
            .arg(host),
        this));
    m_boardList = new QComboBox(this);
    layout->addWidget(m_boardList);

    auto *form = new QFormLayout;
    auto *current = new QLabel(host, this);
    current->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QString credential = usrBoardDefaultCredential();
    m_user = new QLineEdit(this);
    m_password = new QLineEdit(this);
    for (QLineEdit *edit : {m_user, m_password}) {
        edit->setMaxLength(5);
        edit->setText(credential);
    }
    m_password->setEchoMode(QLineEdit::Password);
    m_ip = new QLineEdit(this);
    m_ip->setToolTip(tr("Static IP stored inside the board; it can differ from the currently active IP. Saving enables static "
                        "IPv4. Power-cycle to apply."));
    m_mask = new QLineEdit(this);
    m_gateway = new QLineEdit(this);
    m_localPort = new CheckedSpinBox(tr("Local Port"), this);
    m_localPort->setRange(1, 65535);
    m_localPort->setValue(20108);
    form->addRow(tr("Current IP (discovered)"), current);
    form->addRow(tr("Board username"), m_user);
    form->addRow(tr("Board password"), m_password);
    form->addRow(tr("Stored static IP"), m_ip);
    form->addRow(tr("Subnet mask"), m_mask);
    form->addRow(tr("Gateway"), m_gateway);
    form->addRow(tr("Local Port"), m_localPort);
    layout->addLayout(form);

    m_status = NetworkDialogFrame::statusLabel(QString(), this);
    layout->addWidget(m_status);
    const QList<QPushButton *> buttons =
        NetworkDialogFrame::buttonRow(this, layout, {tr("Search Again"), tr("Read from Board"), tr("Save to Board...")});
    m_searchAgain = buttons[0];
    m_read = buttons[1];
    m_save = buttons[2];
    // The row holds one button more than the labels passed in.
    m_close = buttons[3];

    connect(m_searchAgain, &QPushButton::clicked, this, [this] { search(); });
    connect(m_read, &QPushButton::clicked, this, [this] { start(false, {QString(), QString(), QString(), 20108}); });
    connect(m_save, &QPushButton::clicked, this, [this] { confirmAndSave(); });
    // A read is only good for the board and credential it was made with.
    connect(m_user, &QLineEdit::textChanged, this, [this] { invalidateRead(); });
    connect(m_password, &QLineEdit::textChanged, this, [this] { invalidateRead(); });
    connect(m_boardList, &QComboBox::currentIndexChanged, this, [this] { invalidateRead(); });
    // Connected before a future is set, so that even a task that ends at once is noticed. The
    // watchers belong to the GUI thread, which lets both handlers touch widgets.
    connect(&m_searchWatcher, &QFutureWatcher<UsrK7Network::SearchResult>::finished, this, [this] { searchFinished(); });
    connect(&m_watcher, &QFutureWatcher<UsrK7Network::Result>::finished, this, [this] { taskFinished(); });
    updateControls();
    NetworkDialogFrame::fitWidth(this, 650);
    // Runs once control is back in the event loop, after the constructor has returned.
    QTimer::singleShot(0, this, [this] { search(); });
}

UsrK7Board UsrK7NetworkSettingsDialog::selectedBoard() const
{
    // The item data is an index into m_boards. An empty list has no valid data and the prompt row
    // carries -1; both lead to a default board without address or MAC.
    const int index = m_boardList->currentData().isValid() ? m_boardList->currentData().toInt() : -1;
    return index >= 0 && index < m_boards.size() ? m_boards[index] : UsrK7Board();
}

// Limits read and save to a supported board at the dialog's own host address. Other boards found
// by the search can be picked in the list, but they leave both buttons disabled. Parsed addresses
// are compared, not their text.
bool UsrK7NetworkSettingsDialog::selectionMatches() const
{
    const UsrK7Board board = selectedBoard();
    return UsrK7Network::isSupported(board) && board.address == QHostAddress(m_host);
}

void UsrK7NetworkSettingsDialog::updateControls()
{
    // m_locked is never set back to false, so after a lock Close is the one control left, and
    // another attempt needs a new dialog.
    const bool idle = !m_busy && !m_locked;
    const bool matches = idle && selectionMatches();
    NetworkDialogFrame::setEnabled({m_searchAgain, m_boardList, m_user, m_password}, idle);
    m_read->setEnabled(matches);
    m_save->setEnabled(matches && m_lastRead.ok);
    NetworkDialogFrame::setEnabled({m_ip, m_mask, m_gateway, m_localPort}, idle && m_lastRead.ok);
    m_close->setEnabled(!m_busy);
}

// Also runs while searchFinished() rebuilds the list, because clearing it and adding the first row
// change the current index. search() has emptied m_lastRead by then, so the status text is left
// alone.
void UsrK7NetworkSettingsDialog::invalidateRead()
{
    // The status line still reported the dropped read as the current one.
    if (m_lastRead.ok)
        m_status->setText(tr("Board or credentials changed; read the board's settings again before saving."));
    m_lastRead = {};
    updateControls();
}

void UsrK7NetworkSettingsDialog::search()
{
    // The method is public, so it checks the state itself and does not rely on the disabled
    // button.
    if (m_busy || m_locked)
        return;
    m_lastRead = {};
    m_busy = true;
    updateControls();
    m_status->setText(tr("Searching USR-K7 (UDP 1901) and USR-K2 (UDP 1500), read-only..."));
    // The task waits on the device for seconds: never on the pool the GUI thread waits on.
    m_searchWatcher.setFuture(QtConcurrent::run(&longTaskPool(), UsrK7Network::search, QHostAddress(m_host)));
}

// m_busy stays true until the list is rebuilt and the selection made, so the index changes on the
// way cannot enable controls for a half-filled list.
void UsrK7NetworkSettingsDialog::searchFinished()
{
    const UsrK7Network::SearchResult found = m_searchWatcher.result();
    m_boards = found.boards;
    m_boardList->clear();
    m_boardList->addItem(tr("Select a board (no automatic selection unless one IP match)"), -1);
    for (int i = 0; i < m_boards.size(); ++i) {
        const UsrK7Board &b = m_boards[i];
        m_boardList->addItem(QStringLiteral("%1 | %2 | FW %3 | %4")
                                 .arg(b.model, b.address.toString())
                                 .arg(b.firmware)
                                 .arg(NetworkDialogFrame::macText(b.mac)),
                             i);
    }
    // Matches are counted because two boards may report the same address. In that case the prompt
    // row stays selected and the user has to choose.
    const QHostAddress sensor(m_host);
    int match = -1;
    int matches = 0;
    for (int i = 0; i < m_boards.size(); ++i)
        if (!sensor.isNull() && m_boards[i].address == sensor) {
            match = i;
            ++matches;
        }
    // The count is tested first, so match is a real index when it is used; without a match it is
    // still -1.
    const bool automatic = matches == 1 && UsrK7Network::isSupported(m_boards[match]);
    // Row 0 is the prompt, so board 0 sits in row 1 and board 2 in row 3.
    if (automatic)
        m_boardList->setCurrentIndex(match + 1);
    // Must be cleared before the automatic read below, since start() returns at once while it is
    // set.
    m_busy = false;
    m_status->setText(found.message.isEmpty() ? tr("Search complete. Select the matching board and read its settings.")
                                              : found.message);
    updateControls();
    if (automatic)
        start(false, {QString(), QString(), QString(), 20108});
}

// Board, credentials, last read and settings are copied into the task at this point. The worker
// therefore touches no widget, and later changes in the dialog do not reach it.
void UsrK7NetworkSettingsDialog::start(bool write, const UsrK7Network::Settings &settings)
{
    if (m_busy || m_locked || !selectionMatches())
        return;
    m_busy = true;
    // The result does not say which kind of task produced it, so taskFinished() goes by this flag.
    m_taskIsWrite = write;
    updateControls();
    m_status->setText(write ? tr("Saving board settings; do not disconnect power...") : tr("Reading USR board settings..."));
    // The task waits on the device for seconds: never on the pool the GUI thread waits on.
    m_watcher.setFuture(QtConcurrent::run(&longTaskPool(), UsrK7Network::runTask, selectedBoard(), m_user->text(),
                                          m_password->text(), write, m_lastRead, settings));
}

void UsrK7NetworkSettingsDialog::confirmAndSave()
{
    // Taken once, so that the values checked, shown in the question and written are the same ones.
    const UsrK7Network::Settings settings {m_ip->text().trimmed(), m_mask->text().trimmed(), m_gateway->text().trimmed(),
                                           m_localPort->enteredNumber()};
    const QString invalid = UsrK7Network::validationError(settings);
    if (!invalid.isEmpty()) {
        NetworkDialogFrame::warnInvalid(this, tr("Invalid settings"), invalid);
        return;
    }
    // The first arg() call fills %1 to %3 in one pass and each later call takes the lowest numbers
    // still left, so the calls have to follow the order of the placeholders.
    const QString text =
        tr("Save settings inside the selected USR board, MAC %1?\n\nIP: %2 -> %3\nLocal Port: %4 -> %5\nMask: %6\nGateway: %7\n\n"
           "Static IPv4 will be enabled. Ensure the new address is unused.\n"
           "Baudrate and work mode remain unchanged. K2 will reboot automatically; K7 requires a power-cycle.\n"
           "Project Undo cannot restore hardware settings.")
            .arg(NetworkDialogFrame::macText(selectedBoard().mac), m_lastRead.ip, settings.ip)
            .arg(m_lastRead.localPort)
            .arg(settings.localPort)
            .arg(settings.mask, settings.gateway);
    if (NetworkDialogFrame::confirmWrite(this, tr("Confirm board settings"), text))
        start(true, settings);
}

void UsrK7NetworkSettingsDialog::taskFinished()
{
    const UsrK7Network::Result result = m_watcher.result();
    m_busy = false;
    if (m_taskIsWrite && result.ok) {
        m_savedSettings = {result.ip, result.mask, result.gateway, result.localPort};
        QMessageBox::information(this, tr("Board settings saved"), result.message, QMessageBox::Ok);
        accept();
        return;
    }
    // A save that failed before it began to write does not lock the dialog, but the line below
    // still drops the old read, so the user has to read again before the next save.
    if (m_taskIsWrite && result.writeStarted)
        m_locked = true;
    m_lastRead = !m_taskIsWrite && result.ok ? result : UsrK7Network::Result();
    if (m_lastRead.ok) {
        // These fields are not connected to invalidateRead(), so filling or editing them keeps the
        // read valid.
        m_ip->setText(result.ip);
        m_mask->setText(result.mask);
        m_gateway->setText(result.gateway);
        m_localPort->setValue(result.localPort);
        // The size tests cover the last byte used: the four bytes from 67 need a block of at least
        // 71, the single byte at 118 one of at least 119. A shorter block shows 0.
        QString text = tr("Settings read. Baudrate: %1; work mode: %2 (preserved). Credentials are not saved to the project.")
                           .arg(result.block.size() > kBaudRateOffset + 3 ? blockU32(result.block, kBaudRateOffset) : 0)
                           .arg(result.block.size() > kWorkModeOffset ? std::uint8_t(result.block[kWorkModeOffset]) : 0);
        const QHostAddress board = selectedBoard().address;
        if (QHostAddress(result.ip) != board)
            text += tr("\nCurrent IP: %1; stored static IP: %2. These differ. A saved change may be pending a power-cycle, or "
                       "DHCP may be active. No settings have been changed by this read.")
                        .arg(board.toString(), result.ip);
        m_status->setText(text);
    } else {
        m_status->setText(result.message);
    }
    updateControls();
}

// A running task cannot be cancelled, and its result arrives through a watcher owned by this
// dialog. Closing early would lose the outcome of a save.
void UsrK7NetworkSettingsDialog::closeEvent(QCloseEvent *event)
{
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Escape reaches this method without a close event, so it needs the same check as closeEvent().
void UsrK7NetworkSettingsDialog::reject()
{
    if (!m_busy)
        QDialog::reject();
}
