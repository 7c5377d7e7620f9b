// The calibration window's matched-point table: rows from vertex clicks, image points
// placed, dragged and nudged, deletions, undo and redo of moves and deletions, the fill
// from the projection, the reference image, and the rows kept on the projector object.
#include "calibration/ProjectorCalibrationWindow.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QImageReader>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

bool numberText(const QString &text, double *value = nullptr)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (value)
        *value = v;
    return ok;
}

// QTableWidget returns null for a cell that was never given an item; such a cell reads as empty
// text, which numberText then rejects.
QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// A row without an item in this column counts as off here, while rowSnapshot takes the same case
// as on.
bool cellChecked(const QTableWidget *table, int row)
{
    const QTableWidgetItem *item = table->item(row, ProjectorCalibrationWindow::OnColumn);
    return item && item->checkState() == Qt::Checked;
}

QTableWidgetItem *onItem(bool checked)
{
    auto *item = new QTableWidgetItem;
    // Without ItemIsEditable the box can be toggled but no text can be typed beside it.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// For the label and world columns, which come from the wireframe: selectable, but not editable by
// the user.
QTableWidgetItem *fixedItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// Four decimals round off at most 0.00005, well inside the 0.0005 that loadMatchesFromProjector
// allows when it finds a vertex again by its position.
QString coordinate(float value)
{
    return QString::number(double(value), 'f', 4);
}

// Both the display and the test in imageCell use this format. If the two ever differed, imageCell
// would take each program-written value for a typed one and lose its precision.
QString pixel(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

// The label cell carries the vertex's index into workingData.vertices under Qt::UserRole. The
// result is -1 for a bad row, a missing cell or a label without an index; it is not checked
// against the size of the vertex list, so callers that index with it do that themselves.
int ProjectorCalibrationWindow::rowVertexIndex(int row) const
{
    if (!table || row < 0 || row >= table->rowCount())
        return -1;
    const QTableWidgetItem *item = table->item(row, VertexColumn);
    if (!item)
        return -1;
    bool ok = false;
    const int index = item->data(Qt::UserRole).toInt(&ok);
    return ok ? index : -1;
}

// Both coordinates must parse. A row made by a vertex click starts with two empty image cells and
// therefore has no image point until one is placed or typed.
bool ProjectorCalibrationWindow::rowHasImagePoint(int row) const
{
    return table && row >= 0 && row < table->rowCount() && numberText(cellText(table, row, IxColumn)) &&
           numberText(cellText(table, row, IyColumn));
}

// Keeps the full value beside the rounded text: 812.3456 shows as "812.35" but is still read back
// exactly by imageCell. Each write changes the item, so callers hold tableUpdating to keep
// tableItemChanged from treating it as a user's edit.
void ProjectorCalibrationWindow::setImageCell(int row, int column, double value)
{
    QTableWidgetItem *item = table ? table->item(row, column) : nullptr;
    if (!item)
        return;
    item->setData(Qt::UserRole, value);
    item->setText(pixel(value));
}

double ProjectorCalibrationWindow::imageCell(int row, int column, bool *ok) const
{
    const QTableWidgetItem *item = table ? table->item(row, column) : nullptr;
    if (!item) {
        if (ok)
            *ok = false;
        return 0.0;
    }
    // The value the program wrote, as long as the text still shows it.
    const QVariant exact = item->data(Qt::UserRole);
    // The stored value counts only while its rounded form equals the text. With 812.3456 stored
    // and "812.35" shown, 812.3456 is returned; once the user types "900" the two differ and the
    // text wins. Emptying the text drops the stored value in the same way.
    if (exact.isValid() && pixel(exact.toDouble()) == item->text()) {
        if (ok)
            *ok = true;
        return exact.toDouble();
    }
    double value = 0.0;
    const bool number = numberText(item->text(), &value);
    if (ok)
        *ok = number;
    return value;
}

// Usable means counted towards the six that Calibrate needs: an image point and a ticked box. An
// unticked row with a point is still kept on the projector, marked as not enabled.
bool ProjectorCalibrationWindow::rowUsable(int row) const
{
    return rowHasImagePoint(row) && cellChecked(table, row);
}

int ProjectorCalibrationWindow::usableMatchCount() const
{
    if (!table)
        return 0;
    int count = 0;
    for (int row = 0; row < table->rowCount(); ++row)
        count += rowUsable(row) ? 1 : 0;
    return count;
}

int ProjectorCalibrationWindow::rowForVertex(int vertexIndex) const
{
    // A negative index must be refused here, because rows without a vertex also report -1 from
    // rowVertexIndex and would otherwise match. Callers rely on it when no vertex is armed.
    if (!table || vertexIndex < 0)
        return -1;
    for (int row = 0; row < table->rowCount(); ++row)
        if (rowVertexIndex(row) == vertexIndex)
            return row;
    return -1;
}

// Returns the vertex's row, new or existing, so a vertex never gets a second row through here. A
// result of 0 or more also proves that vertexIndex lies inside workingData.vertices, which
// handleVertexPicked relies on when it indexes afterwards.
int ProjectorCalibrationWindow::addMatchRowForVertex(int vertexIndex)
{
    if (!table || vertexIndex < 0 || size_t(vertexIndex) >= workingData.vertices.size())
        return -1;
    if (const int existing = rowForVertex(vertexIndex); existing >= 0)
        return existing;
    const CalibrationVertex &vertex = workingData.vertices[size_t(vertexIndex)];
    const int row = table->rowCount();
    {
        // Inserting and filling cells raises change signals; the flag makes tableItemChanged
        // ignore them until the row is complete.
        const CalibrationFlagScope guard(tableUpdating);
        table->insertRow(row);
        table->setItem(row, OnColumn, onItem(true));
        QTableWidgetItem *label = fixedItem(vertex.label);
        label->setData(Qt::UserRole, vertexIndex);
        table->setItem(row, VertexColumn, label);
        table->setItem(row, WxColumn, fixedItem(coordinate(vertex.x)));
        table->setItem(row, WyColumn, fixedItem(coordinate(vertex.y)));
        table->setItem(row, WzColumn, fixedItem(coordinate(vertex.z)));
        // Plain items keep Qt's default flags, which include editing, so the two image cells are
        // the ones the user can type into. They start empty, which leaves the row unusable for
        // now.
        table->setItem(row, IxColumn, new QTableWidgetItem);
        table->setItem(row, IyColumn, new QTableWidgetItem);
    }
    // A load refreshes once it has every row; a count on the way would be a wrong one.
    if (!loadingMatches) {
        refreshPointView();
        updateActionsAndGuidance();
    }
    return row;
}

// Copies a row as shown text plus its vertex index, for undoing deletions and for comparing with
// the import snapshot. For a row out of range only the row number is filled in.
MatchRowSnapshot ProjectorCalibrationWindow::rowSnapshot(int row) const
{
    MatchRowSnapshot s;
    s.row = row;
    if (!table || row < 0 || row >= table->rowCount())
        return s;
    s.vertexIndex = rowVertexIndex(row);
    s.v = cellText(table, row, VertexColumn);
    s.wx = cellText(table, row, WxColumn);
    s.wy = cellText(table, row, WyColumn);
    s.wz = cellText(table, row, WzColumn);
    s.ix = cellText(table, row, IxColumn);
    s.iy = cellText(table, row, IyColumn);
    const QTableWidgetItem *on = table->item(row, OnColumn);
    s.on = !on || on->checkState() == Qt::Checked;
    return s;
}

void ProjectorCalibrationWindow::insertRowSnapshot(const MatchRowSnapshot &s)
{
    if (!table)
        return;
    // The table may have become shorter since the snapshot was taken; clamping then appends the
    // row at the end. Callers hold tableUpdating while they insert.
    const int row = std::clamp(s.row, 0, table->rowCount());
    table->insertRow(row);
    table->setItem(row, OnColumn, onItem(s.on));
    QTableWidgetItem *label = fixedItem(s.v);
    label->setData(Qt::UserRole, s.vertexIndex);
    table->setItem(row, VertexColumn, label);
    table->setItem(row, WxColumn, fixedItem(s.wx));
    table->setItem(row, WyColumn, fixedItem(s.wy));
    table->setItem(row, WzColumn, fixedItem(s.wz));
    table->setItem(row, IxColumn, new QTableWidgetItem(s.ix));
    table->setItem(row, IyColumn, new QTableWidgetItem(s.iy));
}

// Finds a row by what it stands for and not by its old number, which shifts as rows come and go.
// With a vertex index that index alone decides; the label is compared only when there is none.
int ProjectorCalibrationWindow::rowForSnapshot(const MatchRowSnapshot &s) const
{
    if (!table)
        return -1;
    if (s.vertexIndex >= 0)
        return rowForVertex(s.vertexIndex);
    if (!s.v.isEmpty())
        for (int row = 0; row < table->rowCount(); ++row)
            if (cellText(table, row, VertexColumn) == s.v)
                return row;
    return -1;
}

int ProjectorCalibrationWindow::rowForEditKey(const CalibrationPointEdit &edit) const
{
    if (!table)
        return -1;
    MatchRowSnapshot key;
    key.vertexIndex = edit.keyVertex;
    key.v = edit.keyLabel;
    if (const int row = rowForSnapshot(key); row >= 0)
        return row;
    // The row number is the last resort, used when neither vertex nor label finds a row, and only
    // while it still exists. Otherwise -1 tells undo and redo to drop the edit.
    return edit.keyRow >= 0 && edit.keyRow < table->rowCount() ? edit.keyRow : -1;
}

// Rewrites the world coordinates from the current vertices and leaves image points and ticks
// alone. Rows whose vertex index no longer fits the list keep their old text.
void ProjectorCalibrationWindow::refreshWireframeColumns()
{
    if (!table)
        return;
    const CalibrationFlagScope guard(tableUpdating);
    for (int row = 0; row < table->rowCount(); ++row) {
        const int index = rowVertexIndex(row);
        if (index < 0 || size_t(index) >= workingData.vertices.size())
            continue;
        const CalibrationVertex &vertex = workingData.vertices[size_t(index)];
        const float values[3] = {vertex.x, vertex.y, vertex.z};
        // Relies on WxColumn, WyColumn and WzColumn being consecutive, in the order of the values
        // array.
        for (int c = 0; c < 3; ++c) {
            if (!table->item(row, WxColumn + c))
                table->setItem(row, WxColumn + c, fixedItem(QString()));
            table->item(row, WxColumn + c)->setText(coordinate(values[c]));
        }
    }
}

// True only while the table still shows, row by row and in the same order, what the import
// snapshot holds. The comparison is on shown text, so image points that agree to two decimals
// count as equal, while a toggled box or a moved, added or deleted row does not.
bool ProjectorCalibrationWindow::tableMatchesImportSnapshot() const
{
    if (!importSnapshotValid || !table || table->rowCount() != int(importSnapshot.size()))
        return false;
    for (int row = 0; row < table->rowCount(); ++row) {
        const MatchRowSnapshot a = rowSnapshot(row);
        const MatchRowSnapshot &b = importSnapshot[size_t(row)];
        if (a.vertexIndex != b.vertexIndex || a.v != b.v || a.wx != b.wx || a.wy != b.wy || a.wz != b.wz ||
            a.ix != b.ix || a.iy != b.iy || a.on != b.on)
            return false;
    }
    return true;
}

std::vector<ProjectorCalibrationMatch> ProjectorCalibrationWindow::tableMatches() const
{
    std::vector<ProjectorCalibrationMatch> matches;
    if (!scene || !table)
        return matches;
    const QList<QString> names = scene->objectDisplayNames();
    const int target = targetIndex();
    for (int row = 0; row < table->rowCount(); ++row) {
        // Rows still waiting for their image point are not stored, so they are gone after the next
        // load from the projector.
        if (!rowHasImagePoint(row))
            continue;
        ProjectorCalibrationMatch m;
        m.targetIndex = target;
        m.targetName = target >= 0 && target < names.size() ? names[target] : QString();
        m.vertexLabel = cellText(table, row, VertexColumn);
        // World positions are taken from the four-decimal text, image positions through imageCell
        // at full precision.
        m.worldX = cellText(table, row, WxColumn).toFloat();
        m.worldY = cellText(table, row, WyColumn).toFloat();
        m.worldZ = cellText(table, row, WzColumn).toFloat();
        m.imageX = float(imageCell(row, IxColumn));
        m.imageY = float(imageCell(row, IyColumn));
        m.enabled = cellChecked(table, row);
        matches.push_back(m);
    }
    return matches;
}

void ProjectorCalibrationWindow::storeMatchesInProjector(bool notify)
{
    // While loading, the table holds only part of the rows, and storing then would overwrite the
    // full set on the projector with that part.
    if (loadingMatches || !scene || !table || projectorIndex() < 0 || targetIndex() < 0)
        return;
    // The rows are an edit of the scene and undo as one step, so that a redo never brings
    // older rows back over them. A drag's rows belong to the step its first apply opened.
    scene->setProjectorCalibrationMatches(projectorIndex(), targetIndex(), imageSize(), tableMatches(), notify,
                                          !liveApplyOpen);
}

void ProjectorCalibrationWindow::loadMatchesFromProjector()
{
    if (!scene || !table || projectorIndex() < 0 || targetIndex() < 0)
        return;
    // Held to the end of the load: it stops addMatchRowForVertex from refreshing per row and
    // storeMatchesInProjector from writing back.
    const CalibrationFlagScope loading(loadingMatches);
    const std::vector<ProjectorCalibrationMatch> matches =
        scene->projectorCalibrationMatches(projectorIndex(), targetIndex());
    const std::vector<CalibrationVertex> &vertices = workingData.vertices;
    for (const ProjectorCalibrationMatch &m : matches) {
        int found = -1;
        // The label is tried first, so a match follows its vertex even when the object has moved
        // and the stored world position is out of date.
        if (!m.vertexLabel.isEmpty())
            for (size_t i = 0; i < vertices.size() && found < 0; ++i)
                if (vertices[i].label == m.vertexLabel)
                    found = int(i);
        // Runs only when no label matched. A vertex at 1.23456 was stored as 1.2346, a difference
        // of 0.00004, so the tolerance of 0.0005 per axis still finds it; the first vertex that
        // fits is taken.
        for (size_t i = 0; i < vertices.size() && found < 0; ++i)
            if (std::abs(vertices[i].x - m.worldX) <= 0.0005f && std::abs(vertices[i].y - m.worldY) <= 0.0005f &&
                std::abs(vertices[i].z - m.worldZ) <= 0.0005f)
                found = int(i);
        // A match whose vertex is not in the current list gets no row. Two matches that lead to
        // the same vertex share one row, and the later one sets its point and tick.
        if (found < 0)
            continue;
        const int row = addMatchRowForVertex(found);
        if (row < 0)
            continue;
        const CalibrationFlagScope guard(tableUpdating);
        table->item(row, OnColumn)->setCheckState(m.enabled ? Qt::Checked : Qt::Unchecked);
        setImageCell(row, IxColumn, m.imageX);
        setImageCell(row, IyColumn, m.imageY);
    }
}

// Starts the window afresh for another projector or target. Everything tied to the old rows goes
// first, then the vertices are rebuilt, then the stored matches are read.
void ProjectorCalibrationWindow::reloadMatchesForSelection()
{
    if (!scene || !table)
        return;
    // An apply still waiting from the previous selection must not run on the rows of the new one.
    autoApplyTimer->stop();
    autoApplyPending = false;
    pendingApplyInteractive = false;
    importSnapshotValid = false;
    importSnapshot.clear();
    hasPreviewPose = false;
    liveApplyOpen = false;
    {
        const CalibrationFlagScope guard(tableUpdating);
        table->setRowCount(0);
    }
    clearEditHistory();
    armedVertexIndex = -1;
    calibrationAppliedFlag = false;
    // Must come before the load, which looks up each stored label and position in
    // workingData.vertices.
    rebuildProjectionData();
    loadMatchesFromProjector();
    refreshPointView();
    // Asks for the count to be shown even with six or more usable rows, where the guidance would
    // otherwise leave the old status text standing.
    updateActionsAndGuidance(true);
}

// Needed wherever the rows are replaced as a whole, since the recorded positions would then belong
// to a table that is gone. An open drag is forgotten too, so its release does not record a move
// from an old position.
void ProjectorCalibrationWindow::clearEditHistory()
{
    undoStack.clear();
    redoStack.clear();
    pendingMove = CalibrationPointEdit();
    pendingMoveOpen = false;
}

void ProjectorCalibrationWindow::clearAllMatches()
{
    if (!table)
        return;
    clearEditHistory();
    {
        const CalibrationFlagScope guard(tableUpdating);
        table->setRowCount(0);
    }
    armedVertexIndex = -1;
    calibrationAppliedFlag = false;
    refreshPointView();
    updateActionsAndGuidance();
    storeMatchesInProjector(true);
    // Set last, because updateActionsAndGuidance writes its own status text, which would otherwise
    // replace this one.
    setStatus(QStringLiteral("Matched points cleared."));
}

void ProjectorCalibrationWindow::confirmAndClearMatches()
{
    if (!table)
        return;
    // An empty table is cleared without a question. No is the default button, so Enter alone keeps
    // the points.
    if (table->rowCount() > 0 &&
        QMessageBox::question(this, QStringLiteral("Clear Calibration Points"),
                              QStringLiteral("Clear all calibration point matches?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    clearAllMatches();
}

// Ignores a row that does not exist, so callers may pass on the -1 of a failed lookup.
void ProjectorCalibrationWindow::selectRow(int row)
{
    if (table && row >= 0 && row < table->rowCount())
        table->selectRow(row);
}

// Keeps the window's and the point view's idea of the armed vertex in step; -1 means none. An
// armed vertex is the one whose row receives the next image click.
void ProjectorCalibrationWindow::setArmedVertex(int vertexIndex)
{
    armedVertexIndex = vertexIndex;
    if (pointView)
        pointView->setArmedVertex(vertexIndex);
}

// Removes rows (any order) from the highest down, forgetting the armed vertex with its row,
// and selects the row that takes the place of the first removed one; the selection then
// arms that row's vertex, as a user's selection does.
void ProjectorCalibrationWindow::removeRowsAndReselect(std::vector<int> rows)
{
    // Needs at least one row, because front() is read below; both callers return or move on when
    // their list is empty.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int smallest = rows.front();
    {
        const CalibrationFlagScope guard(tableUpdating);
        const QSignalBlocker blocker(table);
        // From the highest down, so that a removal does not shift the rows still to be removed.
        // With rows 1 and 3 of five, taking 1 first would turn 3 into 2.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (rowVertexIndex(*it) == armedVertexIndex)
                armedVertexIndex = -1;
            table->removeRow(*it);
        }
        table->clearSelection();
        // With rows 1 and 3 of five removed, three remain and row 1 is selected. With rows 3 and 4
        // removed, row 3 is gone, so the limit selects row 2, the new last one.
        if (table->rowCount() == 0)
            table->setCurrentCell(-1, -1);
        else
            table->selectRow(std::min(smallest, table->rowCount() - 1));
    }
    // The table's signals were blocked above, so the selection handler is called by hand. For an
    // empty table only the member is reset; callers pass it on through setArmedVertex.
    if (table->rowCount() == 0)
        armedVertexIndex = -1;
    else
        tableSelectionChanged();
}

void ProjectorCalibrationWindow::deleteSelectedMatches()
{
    if (!table || table->rowCount() == 0)
        return;
    std::vector<int> rows;
    // Selected ranges can overlap or come in any order, hence the sorting and removal of
    // duplicates below. Without a selected range the current row is taken.
    for (const QTableWidgetSelectionRange &range : table->selectedRanges())
        for (int row = range.topRow(); row <= range.bottomRow(); ++row)
            if (row >= 0 && row < table->rowCount())
                rows.push_back(row);
    if (rows.empty() && table->currentRow() >= 0)
        rows.push_back(table->currentRow());
    if (rows.empty())
        return;
    // The ascending order also matters for undo, which puts the snapshots back in this order at
    // their old row numbers.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    CalibrationPointEdit edit;
    edit.kind = CalibrationPointEdit::Deletion;
    // Taken before any row is removed, while the row numbers and cells are still the original
    // ones.
    for (int row : rows)
        edit.deletedRows.push_back(rowSnapshot(row));

    pendingMove = CalibrationPointEdit();
    pendingMoveOpen = false;
    removeRowsAndReselect(rows);
    calibrationAppliedFlag = false;
    undoStack.push_back(edit);
    redoStack.clear();
    setArmedVertex(armedVertexIndex);
    refreshPointView();
    updateActionsAndGuidance();
    storeMatchesInProjector(true);
    setStatus(rows.size() == 1 ? QStringLiteral("Matched point deleted.")
                               : QStringLiteral("%1 matched points deleted.").arg(rows.size()));
}

// All placing and moving of an image point comes through here. With final false it is a step of a
// drag: the cells change and an apply is requested, but nothing is stored. With final true the
// point is settled: one undo entry at most, the rows stored on the projector and an apply
// requested.
void ProjectorCalibrationWindow::setRowImagePoint(int row, const QPointF &p, bool final)
{
    if (!table || row < 0 || row >= table->rowCount())
        return;
    double cx = 0.0, cy = 0.0;
    bool okX = false, okY = false;
    // Read before the cells are overwritten below, since this is the old position that undo goes
    // back to.
    cx = imageCell(row, IxColumn, &okX);
    cy = imageCell(row, IyColumn, &okY);
    const bool currentValid = okX && okY && std::isfinite(cx) && std::isfinite(cy);
    const int vertex = rowVertexIndex(row);
    const QString label = cellText(table, row, VertexColumn);
    // Row and vertex must both agree, so a drag left open on one point is not continued by another
    // that has taken its row number.
    const bool sameMoveOpen = pendingMoveOpen && pendingMove.keyRow == row && pendingMove.keyVertex == vertex;
    const bool liveMoveBefore = sameMoveOpen;

    // The first step of a drag keeps the starting position, and later steps find the move open and
    // leave it alone. Dragging from (100, 50) by way of (104, 50) to (110, 53) thus gives one
    // entry, from (100, 50) to (110, 53).
    if (!final && !replayingEdit && currentValid && !sameMoveOpen) {
        pendingMove = CalibrationPointEdit();
        pendingMove.kind = CalibrationPointEdit::Move;
        pendingMove.keyRow = row;
        pendingMove.keyVertex = vertex;
        pendingMove.keyLabel = label;
        pendingMove.oldX = pendingMove.newX = cx;
        pendingMove.oldY = pendingMove.newY = cy;
        pendingMoveOpen = true;
    }
    {
        const CalibrationFlagScope guard(tableUpdating);
        calibrationAppliedFlag = false;
        // Placing a point switches its row on, even if the user had unticked it.
        table->item(row, OnColumn)->setCheckState(Qt::Checked);
        setImageCell(row, IxColumn, p.x());
        setImageCell(row, IyColumn, p.y());
    }
    // An undo or redo also arrives here as a final move. It must not record itself: pushMoveEdit
    // would clear the redo stack in the middle of the replay.
    if (final && !replayingEdit) {
        bool haveEdit = false;
        CalibrationPointEdit edit;
        // A finished drag takes its old position from the open move, a single step from the cells
        // as read above. A row that had no valid point gets no entry, so a first placement cannot
        // be undone as a move.
        if (sameMoveOpen) {
            edit = pendingMove;
            haveEdit = true;
        } else if (currentValid) {
            edit.kind = CalibrationPointEdit::Move;
            edit.oldX = cx;
            edit.oldY = cy;
            haveEdit = true;
        }
        pendingMove = CalibrationPointEdit();
        pendingMoveOpen = false;
        if (haveEdit) {
            edit.keyRow = row;
            edit.keyVertex = vertex;
            edit.keyLabel = label;
            edit.newX = p.x();
            edit.newY = p.y();
            pushMoveEdit(edit);
        }
    }
    // The end of a drag stores the rows and asks for an apply with the same arguments as the steps
    // before it, without a refresh of the point view here; other settled points get that refresh.
    if (final && liveMoveBefore && !replayingEdit) {
        updateActionsAndGuidance();
        storeMatchesInProjector(true);
        requestAutoApply(true, true);
    } else if (final) {
        refreshPointView();
        updateActionsAndGuidance();
        storeMatchesInProjector(true);
        requestAutoApply(true, false);
    } else {
        requestAutoApply(true, true);
    }
}

void ProjectorCalibrationWindow::pushMoveEdit(const CalibrationPointEdit &edit)
{
    // Moves shorter than 0.001 in image coordinates, such as a click without a drag, leave no
    // entry. They also leave the redo stack intact, which a recorded move clears.
    if (!std::isfinite(edit.oldX) || !std::isfinite(edit.oldY) || !std::isfinite(edit.newX) ||
        !std::isfinite(edit.newY) || std::hypot(edit.newX - edit.oldX, edit.newY - edit.oldY) < 0.001)
        return;
    CalibrationPointEdit move = edit;
    move.kind = CalibrationPointEdit::Move;
    undoStack.push_back(move);
    redoStack.clear();
}

// Takes back the newest edit that still applies. Entries whose row is gone are dropped for good,
// and the loop goes on to the next older one.
void ProjectorCalibrationWindow::undoPointEdit()
{
    while (true) {
        if (undoStack.empty()) {
            setStatus(QStringLiteral("No calibration point edit to undo."));
            return;
        }
        CalibrationPointEdit edit = undoStack.back();
        undoStack.pop_back();
        if (edit.kind == CalibrationPointEdit::Move) {
            const int row = rowForEditKey(edit);
            if (row < 0)
                continue;
            {
                // The move runs through setRowImagePoint, so storing and applying happen as for a
                // user's move, while the flag keeps both stacks untouched.
                const CalibrationFlagScope replay(replayingEdit);
                setRowImagePoint(row, QPointF(edit.oldX, edit.oldY), true);
            }
            redoStack.push_back(edit);
            selectRow(row);
            setStatus(QStringLiteral("Calibration point move undone."));
            return;
        }
        if (edit.deletedRows.empty() || !table)
            continue;
        pendingMove = CalibrationPointEdit();
        pendingMoveOpen = false;
        {
            const CalibrationFlagScope guard(tableUpdating);
            // The snapshots are in ascending order, so each finds its old place: with B and D
            // deleted from A B C D E, B goes in at 1, giving A B C E, then D at 3. A vertex that
            // has been picked again meanwhile already has a row and is skipped, so it does not
            // appear twice.
            for (const MatchRowSnapshot &s : edit.deletedRows)
                if (rowForSnapshot(s) < 0)
                    insertRowSnapshot(s);
        }
        calibrationAppliedFlag = false;
        selectRow(rowForSnapshot(edit.deletedRows.front()));
        refreshPointView();
        updateActionsAndGuidance();
        storeMatchesInProjector(true);
        redoStack.push_back(edit);
        const int count = int(edit.deletedRows.size());
        setStatus(count == 1 ? QStringLiteral("Calibration point deletion undone.")
                             : QStringLiteral("%1 calibration point deletions undone.").arg(count));
        return;
    }
}

// Mirrors undoPointEdit, and pushes straight onto the undo stack so that the remaining redo
// entries survive.
void ProjectorCalibrationWindow::redoPointEdit()
{
    while (true) {
        if (redoStack.empty()) {
            setStatus(QStringLiteral("No calibration point edit to redo."));
            return;
        }
        CalibrationPointEdit edit = redoStack.back();
        redoStack.pop_back();
        if (edit.kind == CalibrationPointEdit::Move) {
            const int row = rowForEditKey(edit);
            if (row < 0)
                continue;
            {
                const CalibrationFlagScope replay(replayingEdit);
                setRowImagePoint(row, QPointF(edit.newX, edit.newY), true);
            }
            undoStack.push_back(edit);
            selectRow(row);
            setStatus(QStringLiteral("Calibration point move redone."));
            return;
        }
        if (!table)
            continue;
        std::vector<int> rows;
        // Deleted again by vertex or label, not by the recorded numbers, as the rows may stand
        // elsewhere now. Only those still present are removed, and an entry that finds none is
        // dropped.
        for (const MatchRowSnapshot &s : edit.deletedRows)
            if (const int row = rowForSnapshot(s); row >= 0)
                rows.push_back(row);
        if (rows.empty())
            continue;
        pendingMove = CalibrationPointEdit();
        pendingMoveOpen = false;
        removeRowsAndReselect(rows);
        calibrationAppliedFlag = false;
        setArmedVertex(armedVertexIndex);
        refreshPointView();
        updateActionsAndGuidance();
        storeMatchesInProjector(true);
        undoStack.push_back(edit);
        const int count = int(edit.deletedRows.size());
        setStatus(count == 1 ? QStringLiteral("Calibration point deletion redone.")
                             : QStringLiteral("%1 calibration point deletions redone.").arg(count));
            return;
    }
}

// Overwrites the image points of the existing rows with the projected vertex positions and returns
// how many were filled; it adds no rows.
int ProjectorCalibrationWindow::fillFromProjection(bool requestApply, bool showStatus)
{
    if (!scene || !table)
        return 0;
    // Filled where the projector shows the target now, also after either was moved elsewhere.
    followProjectionEdits();
    // Every image point is replaced, so earlier moves and deletions can no longer be undone from
    // here.
    clearEditHistory();
    int count = 0;
    {
        const CalibrationFlagScope guard(tableUpdating);
        calibrationAppliedFlag = false;
        for (int row = 0; row < table->rowCount(); ++row) {
            // Emptied first in each row, so a vertex that is not visible ends without an image
            // point instead of keeping an old one. The value stored under the cell no longer
            // agrees with the empty text, so imageCell ignores it.
            table->item(row, IxColumn)->setText(QString());
            table->item(row, IyColumn)->setText(QString());
            const int index = rowVertexIndex(row);
            if (index < 0 || size_t(index) >= workingData.vertices.size())
                continue;
            const CalibrationVertex &vertex = workingData.vertices[size_t(index)];
            if (!vertex.visible)
                continue;
            table->item(row, OnColumn)->setCheckState(Qt::Checked);
            setImageCell(row, IxColumn, vertex.projectedX);
            setImageCell(row, IyColumn, vertex.projectedY);
            ++count;
        }
    }
    refreshPointView();
    updateActionsAndGuidance();
    storeMatchesInProjector(true);
    if (showStatus)
        setStatus(QStringLiteral("Filled %1 matched rows from the current wireframe projection.").arg(count));
    if (requestApply)
        requestAutoApply(false, false);
    return count;
}

void ProjectorCalibrationWindow::handleVertexPicked(int vertexIndex)
{
    followProjectionEdits();
    // With an imported set still valid, or a calibration applied and a pose at hand, the projected
    // position itself can serve as the image point. Otherwise the user has to show where the
    // vertex really appears.
    const bool fromCalibration = importSnapshotValid || (calibrationAppliedFlag && hasPreviewPose);
    const int row = addMatchRowForVertex(vertexIndex);
    if (row < 0)
        return;
    selectRow(row);
    const CalibrationVertex &vertex = workingData.vertices[size_t(vertexIndex)];
    if (fromCalibration && vertex.visible && std::isfinite(vertex.projectedX) && std::isfinite(vertex.projectedY)) {
        {
            // Also applies to a row that existed before: its point is replaced by the projected
            // one. This path records no point edit and requests no apply.
            const CalibrationFlagScope guard(tableUpdating);
            table->item(row, OnColumn)->setCheckState(Qt::Checked);
            setImageCell(row, IxColumn, vertex.projectedX);
            setImageCell(row, IyColumn, vertex.projectedY);
        }
        setArmedVertex(-1);
        refreshPointView();
        updateActionsAndGuidance();
        storeMatchesInProjector(true);
        setStatus(QStringLiteral("Created target point for %1 from the current calibration matrix.").arg(vertex.label));
        return;
    }
    // Left armed, so that the next click in the image reaches this row through
    // handleImagePointPicked.
    setArmedVertex(vertexIndex);
    const int usable = usableMatchCount();
    setStatus(usable >= 6 ? QStringLiteral("Now click the matching real projected/camera point for %1.").arg(vertex.label)
                          : QStringLiteral("Now click the matching real projected/camera point for %1. Need 6 or more. "
                                           "Current: %2")
                                .arg(vertex.label)
                                .arg(usable));
}

void ProjectorCalibrationWindow::handleImagePointPicked(const QPointF &point)
{
    // With nothing armed the lookup gives -1 and the click is ignored.
    const int row = rowForVertex(armedVertexIndex);
    if (row < 0)
        return;
    setRowImagePoint(row, point, true);
    selectRow(row);
    // Must follow selectRow, since selecting a row arms its vertex. Left armed, the next image
    // click would move the point just placed.
    setArmedVertex(-1);
    // The placement's own guidance still saw the vertex armed and asked for this very click.
    updateActionsAndGuidance();
}

void ProjectorCalibrationWindow::handleMatchPicked(int row)
{
    if (!table || row < 0 || row >= table->rowCount())
        return;
    // Select first, then disarm: picking an existing point should not turn the next image click
    // into a new placement for it.
    selectRow(row);
    setArmedVertex(-1);
}

void ProjectorCalibrationWindow::loadReferenceImage()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Load Reference Image"), QString(),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff);;All Files (*.*)"));
    if (path.isEmpty())
        return;
    loadReferenceImageFile(path);
}

void ProjectorCalibrationWindow::loadReferenceImageFile(const QString &path)
{
    QImageReader reader(path);
    // The format is read from the file's content, so a wrong file extension does not matter; the
    // transform below applies the orientation kept in the image's metadata.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QImage image = reader.read().convertToFormat(QImage::Format_RGBA8888);
    // A failed read gives a null image, which stays null through the conversion. Returning here
    // leaves the previous image and output size as they were.
    if (image.isNull()) {
        setStatus(QStringLiteral("Could not load the reference image."));
        return;
    }
    pointView->setReferenceImage(image);
    {
        // Keeps listeners from seeing a half-changed size: going from 1920 x 1080 to 1280 x 800
        // would otherwise pass through 1280 x 1080. The point view gets the complete size in one
        // call below.
        const QSignalBlocker width(outputWidthBox);
        const QSignalBlocker height(outputHeightBox);
        outputWidthBox->setValue(image.width());
        outputHeightBox->setValue(image.height());
    }
    pointView->setImageSize(image.size());
    calibrationAppliedFlag = false;
    refreshPointView();
    storeMatchesInProjector(true);
    setStatus(QStringLiteral("Reference image loaded. Select a point row and click the matching image position."));
}

// Sets which buttons are usable and then the status text. Callers with a message of their own set
// it after this call. Nothing happens until the calibrate button exists.
void ProjectorCalibrationWindow::updateActionsAndGuidance(bool sayCount)
{
    if (!calibrateButton)
        return;
    const int usable = usableMatchCount();
    const bool projector = projectorIndex() >= 0;
    const bool target = targetIndex() >= 0;
    calibrateButton->setEnabled(projector && target && usable >= 6);
    fillFromProjectionButton->setEnabled(projector && target && table && table->rowCount() > 0);
    importMatrixButton->setEnabled(projector);
    exportMatrixButton->setEnabled(projector);
    exportLutButton->setEnabled(projector && bool(exportUvLutCallback));
    updateLutButton->setEnabled(projector && bool(updateUvLutCallback));

    // The first case that applies wins, from missing objects to missing points. With six or more
    // usable rows, nothing armed and sayCount false, none applies and the current status text
    // stays.
    if (!projector)
        setStatus(QStringLiteral("Add or select a projector object first."));
    else if (!target)
        setStatus(QStringLiteral("Add a target object with visible wireframe vertices first."));
    else if (workingData.vertices.empty())
        setStatus(QStringLiteral("No projected wireframe vertices are visible for this target."));
    else if (armedVertexIndex >= 0 && size_t(armedVertexIndex) < workingData.vertices.size() && usable >= 6)
        setStatus(QStringLiteral("Click the matching real projected/camera point for %1.")
                      .arg(workingData.vertices[size_t(armedVertexIndex)].label));
    else if (armedVertexIndex >= 0 && size_t(armedVertexIndex) < workingData.vertices.size())
        // Calibrate stays disabled until six rows are usable; say so beside the request.
        setStatus(QStringLiteral("Click the matching real projected/camera point for %1. Need 6 or more. Current: %2")
                      .arg(workingData.vertices[size_t(armedVertexIndex)].label)
                      .arg(usable));
    else if (usable < 6 || sayCount)
        setStatus(QStringLiteral("Click wireframe vertices, then click matching real points. Need 6 or more. "
                                 "Current: %1")
                      .arg(usable));
}

// Reacts to edits by the user: typed image coordinates and toggled boxes. Code that writes cells
// holds tableUpdating, without which each written cell would store half-finished rows and request
// an apply. These edits add no entry to the undo stack of point edits.
void ProjectorCalibrationWindow::tableItemChanged()
{
    if (tableUpdating)
        return;
    calibrationAppliedFlag = false;
    refreshPointView();
    updateActionsAndGuidance();
    storeMatchesInProjector(true);
    requestAutoApply(false, false);
}

// Shows the current row as the selected match and arms its vertex, so the next image click sets
// that row's point. Without a current row, -1 clears both.
void ProjectorCalibrationWindow::tableSelectionChanged()
{
    if (!table)
        return;
    const int row = table->currentRow();
    if (pointView)
        pointView->setSelectedMatch(row);
    setArmedVertex(row >= 0 ? rowVertexIndex(row) : -1);
}
