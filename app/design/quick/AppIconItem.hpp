#pragma once
// A program's icon in a square of `size` points, hidden from assistive technologies since the
// text beside it names the program.
#include <QtQml/qqmlregistration.h>
#include <QQuickPaintedItem>
#include <QString>

namespace velmora {

class AppIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppIconView)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY changed)
    Q_PROPERTY(QString bundlePath READ bundlePath WRITE setBundlePath NOTIFY changed)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY changed)

  public:
    explicit AppIconItem(QQuickItem* parent = nullptr);
    QString path() const { return path_; }
    void setPath(const QString& path);
    QString bundlePath() const { return bundlePath_; }
    void setBundlePath(const QString& path);
    qreal size() const { return size_; }
    void setSize(qreal size);
    void paint(QPainter* painter) override;

  signals:
    void changed();

  private:
    QString path_ = QStringLiteral("Unknown");
    QString bundlePath_;
    qreal size_ = 22;
};

}  // namespace velmora
