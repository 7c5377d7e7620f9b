#pragma once
// Looks and sizing shared by the 3D View panel's builder and its refreshers.
class QColor;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

// The blue accent of the panel's export and calibration buttons; null is ignored.
void applyAccentButtonStyle(QWidget *button);
// A colour button: its colour as face and upper-case name when enabled; "Default" when
// disabled. An invalid colour shows grey and reads "Default". Null is ignored.
void setColorButtonAppearance(QPushButton *button, const QColor &color, bool enabled);
// The row's "cameraHorizontalFovInput" field takes the horizontal field of view of the
// focal length on a 36 mm wide film, the focal length kept within 8..300 mm.
void setCameraHorizontalFovInput(QWidget *cameraRow, double focalLengthMm);
// The horizontal field of view in degrees of that focal length, as above.
double horizontalFovForFocalLength(double focalLengthMm);
// The reverse: the focal length (8..300 mm) of a horizontal field of view taken within
// 0.1..179 degrees.
double focalLengthForHorizontalFov(double degrees);
// A file path field: the path with native separators while enabled, empty otherwise; an
// enabled field whose path names no regular file is drawn red and its tooltip says which
// kind of file ("image", "OBJ", "DXF") is missing. Written with the field's signals blocked.
void setFilePathField(QLineEdit *field, bool enabled, const QString &path, const QString &kindWord);
// Remembers the row counts on the list and sizes it to them.
void updateListVisibleRows(QWidget *list, int rowCount, int minRows, int maxRows);
