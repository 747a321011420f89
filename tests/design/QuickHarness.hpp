// Loads design-system QML headlessly: one engine for the test binary, components made from
// snippets that import the module, and a window to show, click and grab them.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>
#include <memory>

namespace velmora::test {

QQmlEngine& engine();

// Creates the snippet's root object ("import QtQuick; import Velmora.Design" are prepended);
// fails the current test and returns null when it does not load.
std::unique_ptr<QObject> create(const QByteArray& body);

// A window of the given size that holds the item, exposed and ready to draw or click.
class Stage {
  public:
    Stage(int width, int height);
    ~Stage();
    // Creates the snippet inside the window's content item.
    QQuickItem* load(const QByteArray& body);
    // Creates a QML file's root inside the window's content item.
    QQuickItem* loadUrl(const QUrl& url);
    QQuickWindow& window() { return *window_; }
    QImage grab();
    void clickAt(QQuickItem* item, QPointF local = QPointF(-1, -1));

  private:
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<QObject> root_;
};

// The object below `root` with the given objectName (null if none).
QQuickItem* find(QObject* root, const char* objectName);
// Every visual descendant of root, in tree order.
QList<QQuickItem*> descendants(QQuickItem* root);
// The descendants with the given objectName.
QList<QQuickItem*> findAll(QQuickItem* root, const char* objectName);
// A property read through the QML context of the object, attached properties included
// ("Accessible.name").
QVariant qmlProperty(QObject* object, const char* name);
// Colours compared at 8 bits per channel, as they are drawn.
bool sameColour(const QColor& a, const QColor& b);

}  // namespace velmora::test
