#pragma once
// The "Create Projector Array" dialog: a grid on a wall or the floor, or a ring, of
// projectors not tied to any surface. It works on the scene it was opened for only, keeps
// its values as dynamic properties of that view's tab, rebuilds the array on every settled
// edit, keeps it on OK and removes it when rejected or when its view goes.
#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

class D3D11SceneWidget;
class QCheckBox;
class QDoubleSpinBox;
class QKeyEvent;
class QShowEvent;
class QSpinBox;

class ProjectorArrayDialog : public QDialog {
    Q_OBJECT
public:
    // The values start from the tab's properties; parent is the main window.
    ProjectorArrayDialog(D3D11SceneWidget *scene, QObject *tab, QWidget *parent);

    // Writes the values into the tab's properties and replaces the array in the scene.
    void applyProjectorArrayValues();

    // Run after every build and removal, for the panels of the view.
    std::function<void()> arrayChangedCallback;

    D3D11SceneWidget *scene() const;
    // Where the array's first projector stands now (-1 without one), and how many are left.
    int firstIndex() const;
    int count() const;

protected:
    // Enter and Return neither accept nor reset anything; Escape still rejects.
    void keyPressEvent(QKeyEvent *event) override;
    // The button box makes its OK button the default when shown; none may be.
    void showEvent(QShowEvent *event) override;
    // Escape, Enter and Return belong to the dialog, not to the shortcuts of the view behind it.
    bool event(QEvent *event) override;

private:
    void projectorArrayValueChangedSlot();
    void projectorArrayCircleToggledSlot(bool checked);
    void projectorArrayDialogFinishedSlot(int result);

private:
    void removeArray();
    void setCircleFieldsEnabled(bool circle);

    QPointer<D3D11SceneWidget> m_scene;
    QPointer<QObject> m_tab;
    // The array's projectors by the scene's object identity: deleting or moving other
    // objects while the dialog is open renumbers them.
    std::vector<quint64> m_projectors;

    QSpinBox *m_resolutionWidth = nullptr;
    QSpinBox *m_resolutionHeight = nullptr;
    QCheckBox *m_verticalProjection = nullptr;
    QCheckBox *m_floorProjection = nullptr;
    QCheckBox *m_circle = nullptr;
    QDoubleSpinBox *m_circleRadius = nullptr;
    QDoubleSpinBox *m_circleRotation = nullptr;
    QDoubleSpinBox *m_referenceX = nullptr;
    QDoubleSpinBox *m_referenceY = nullptr;
    QDoubleSpinBox *m_throwRatio = nullptr;
    QSpinBox *m_columns = nullptr;
    QSpinBox *m_rows = nullptr;
    QDoubleSpinBox *m_lensShiftX = nullptr;
    QDoubleSpinBox *m_lensShiftY = nullptr;
    QDoubleSpinBox *m_horizontalSpacing = nullptr;
    QDoubleSpinBox *m_verticalSpacing = nullptr;
    QDoubleSpinBox *m_height = nullptr;
};
