#include "calibration/MatrixFiles.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

const QString projectionRow = QStringLiteral("Projection_Matrix");
const QString modelRow = QStringLiteral("Model_Matrix");
const QString projectionTransposedRow = QStringLiteral("Projection_Matrix_Transposed");
const QString modelTransposedRow = QStringLiteral("Model_Matrix_Transposed");

double &at(MatrixValues &m, int row, int column)
{
    return m[size_t(4 * column + row)];
}

double at(const MatrixValues &m, int row, int column)
{
    return m[size_t(4 * column + row)];
}

void setFileError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The right-handed rotation that turns axis from towards axis to.
MatrixValues planeRotation(int from, int to, double radians)
{
    MatrixValues m = matrixIdentity();
    const double c = std::cos(radians), s = std::sin(radians);
    at(m, from, from) = c;
    at(m, from, to) = -s;
    at(m, to, from) = s;
    at(m, to, to) = c;
    return m;
}

} // namespace

MatrixValues matrixIdentity()
{
    MatrixValues m{};
    for (int i = 0; i < 4; ++i)
        at(m, i, i) = 1.0;
    return m;
}

MatrixValues matrixProduct(const MatrixValues &a, const MatrixValues &b)
{
    MatrixValues m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += at(a, r, k) * at(b, k, c);
            at(m, r, c) = sum;
        }
    return m;
}

MatrixValues matrixRotationX(double radians)
{
    return planeRotation(1, 2, radians);
}

MatrixValues matrixRotationY(double radians)
{
    return planeRotation(2, 0, radians);
}

MatrixValues matrixRotationZ(double radians)
{
    return planeRotation(0, 1, radians);
}

MatrixValues matrixTranslation(double x, double y, double z)
{
    MatrixValues m = matrixIdentity();
    at(m, 0, 3) = x;
    at(m, 1, 3) = y;
    at(m, 2, 3) = z;
    return m;
}

MatrixValues matrixTransposed(const MatrixValues &m)
{
    MatrixValues t{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            at(t, c, r) = at(m, r, c);
    return t;
}

MatrixValues projectionFromIntrinsics(double fx, double cx, double cy, int width, int height)
{
    const double w = std::max(width, 1), h = std::max(height, 1);
    MatrixValues p{};
    at(p, 0, 0) = 2.0 * fx / w;
    at(p, 1, 1) = 2.0 * fx / h;
    at(p, 0, 2) = 1.0 - 2.0 * cx / w;
    at(p, 1, 2) = 1.0 - 2.0 * cy / h;
    at(p, 2, 2) = -1.0202020202020202;
    at(p, 2, 3) = -0.20202020202020202;
    at(p, 3, 2) = -1.0;
    return p;
}

MatrixValues projectionFromPose(const D3D11SceneWidget::TransformState &pose, int width, int height, bool centred)
{
    const double throwRatio = std::clamp(double(pose.throwRatio), 0.1, 10.0);
    const double fx = width * throwRatio;
    const double cx = centred ? width * 0.5 : (0.5 - pose.lensShiftX / 100.0) * width;
    const double cy = centred ? height * 0.5 : (0.5 - pose.lensShiftY / 100.0) * height;
    return projectionFromIntrinsics(fx, cx, cy, width, height);
}

MatrixValues modelMatrixFromPose(const D3D11SceneWidget::TransformState &pose)
{
    MatrixValues m = matrixProduct(matrixRotationX(-double(pose.rotationX)), matrixRotationY(-double(pose.rotationY)));
    m = matrixProduct(m, matrixRotationZ(-double(pose.rotationZ)));
    return matrixProduct(m, matrixTranslation(-double(pose.positionX), -double(pose.positionY),
                                                 -double(pose.positionZ)));
}

MatrixValues axisRotationMatrix(int item)
{
    const double quarter = 1.5707963267948966;
    switch (item) {
    case 1: return matrixRotationX(quarter);
    case 2: return matrixRotationX(-quarter);
    case 3: return matrixRotationY(quarter);
    case 4: return matrixRotationY(-quarter);
    case 5: return matrixRotationZ(quarter);
    case 6: return matrixRotationZ(-quarter);
    default: return matrixIdentity();
    }
}

QString formatMatrixNumber(double value)
{
    // Near-zero and near-integer values get a fixed text so that float noise from the
    // solve does not show up as 1e-17 or 0.99999999.
    if (std::abs(value) < 1e-10)
        return QStringLiteral("0.0");
    const double rounded = std::round(value);
    if (std::abs(value - rounded) < 1e-10)
        return QString::number(rounded, 'f', 1);
    return QString::number(value, 'g', 8);
}

QString formatMatrixRow(const QString &name, const MatrixValues &values)
{
    QStringList numbers;
    numbers.reserve(16);
    for (double value : values)
        numbers.append(formatMatrixNumber(value));
    return QStringLiteral("%1 %2\n").arg(name, numbers.join(QLatin1Char(' ')));
}

bool parseMatrixRow(const QString &line, QString *name, MatrixValues *values)
{
    const QStringList fields = line.simplified().split(QLatin1Char(' '));
    if (fields.size() != 17)
        return false;
    MatrixValues read{};
    for (int i = 0; i < 16; ++i) {
        bool ok = false;
        read[size_t(i)] = fields[i + 1].toDouble(&ok);
        if (!ok || !std::isfinite(read[size_t(i)]))
            return false;
    }
    if (name)
        *name = fields[0];
    if (values)
        *values = read;
    return true;
}

QString matrixFileText(const MatrixValues &projection, const MatrixValues &model, bool withTransposed)
{
    QString text = formatMatrixRow(projectionRow, projection) + formatMatrixRow(modelRow, model);
    if (withTransposed)
        text += formatMatrixRow(projectionTransposedRow, matrixTransposed(projection)) +
                formatMatrixRow(modelTransposedRow, matrixTransposed(model));
    return text;
}

bool parseMatrixFileText(const QString &text, MatrixValues *projection, MatrixValues *model, QString *error)
{
    QHash<QString, MatrixValues> rows;
    QString content = text;
    QTextStream stream(&content, QIODevice::ReadOnly);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty())
            continue;
        QString name;
        MatrixValues values{};
        if (!parseMatrixRow(line, &name, &values)) {
            setFileError(error, QStringLiteral("Invalid matrix file: each row needs a name and 16 numeric values."));
            return false;
        }
        rows.insert(name, values);
    }
    MatrixValues p{}, v{};
    if (rows.contains(projectionRow) && rows.contains(modelRow)) {
        p = rows.value(projectionRow);
        v = rows.value(modelRow);
    } else if (rows.contains(projectionTransposedRow) && rows.contains(modelTransposedRow)) {
        p = matrixTransposed(rows.value(projectionTransposedRow));
        v = matrixTransposed(rows.value(modelTransposedRow));
    } else {
        setFileError(error, QStringLiteral("Invalid matrix file: Projection_Matrix and Model_Matrix are required."));
        return false;
    }
    if (projection)
        *projection = p;
    if (model)
        *model = v;
    return true;
}

bool cameraModelFromMatrices(const MatrixValues &projection, const MatrixValues &model, int width, int height,
                             ProjectorCameraModel *camera, QString *error)
{
    const double w = width, h = height;
    const double fx = w * at(projection, 0, 0) / 2.0;
    const double fy = h * at(projection, 1, 1) / 2.0;
    bool supported = fx > 0.0 && fy > 0.0 &&
                     std::abs(fx - fy) <= std::max(1.0, 0.01 * std::max(std::abs(fx), std::abs(fy)));
    const double bottom[4] = {0.0, 0.0, 0.0, 1.0};
    for (int c = 0; c < 4; ++c)
        supported = supported && std::abs(at(model, 3, c) - bottom[c]) <= 1e-4;
    if (!supported) {
        setFileError(error, QStringLiteral("Invalid matrix file: unsupported projection or model matrix."));
        return false;
    }
    // OpenGL's camera looks along -z with y up; the pinhole camera looks along +z with the
    // image's y down, so the second and third rows change sign.
    ProjectorCameraModel result;
    const double sign[3] = {1.0, -1.0, -1.0};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            result.rotation[3 * r + c] = sign[r] * at(model, r, c);
        result.translation[r] = sign[r] * at(model, r, 3);
    }
    result.focal = (fx + fy) / 2.0;
    result.principalX = (1.0 - at(projection, 0, 2)) * w / 2.0;
    result.principalY = (1.0 - at(projection, 1, 2)) * h / 2.0;
    result.rmsError = 0.0;
    result.valid = true;
    if (camera)
        *camera = result;
    return true;
}

bool writeMatrixFile(const QString &path, const QString &text, QString *error)
{
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // Unbuffered, so that a write cut short (a full disk) shows in the write's own count: a
    // buffered QSaveFile can commit a truncated file when only its final flush falls short.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        file.cancelWriting();
        setFileError(error, QStringLiteral("Could not write matrix file."));
        return false;
    }
    return true;
}

bool readMatrixFile(const QString &path, MatrixValues *projection, MatrixValues *model, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        setFileError(error, QStringLiteral("Could not read matrix file."));
        return false;
    }
    return parseMatrixFileText(QString::fromUtf8(file.readAll()), projection, model, error);
}
