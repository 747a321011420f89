/*
 * Turns QML text or a file into live objects for the tests, all on one engine that is created at
 * first use and so needs the application to exist already. Snippets get the common imports put in
 * front, are compiled, placed under a parent item if there is one, and only then completed. A load
 * error becomes a test failure plus a null result, so callers check the pointer before using it.
 * Stage keeps a shown window and the root loaded into it, while the free functions search the
 * finished tree and read properties from it.
 */
#include "QuickHarness.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QTest>

namespace velmora::test {

// The engine is never deleted, so its destructor cannot run during static destruction, after main
// has destroyed the application.
QQmlEngine& engine() {
    // No import path is added: the modules must be found where every engine looks.
    static QQmlEngine* shared = new QQmlEngine;
    return *shared;
}

namespace {

QByteArray withImports(const QByteArray& body) {
    // A body may bring imports of its own (QtQuick.Controls): they are moved up front.
    QByteArray imports = "import QtQuick\nimport QtQuick.Window\nimport QtQuick.Templates as T\n"
                         "import Velmora.Design\n";
    QByteArray rest;
    for (const QByteArray& line : body.split('\n')) {
        // The test is per line: "Item {}" has no import line and simply follows the four standard
        // ones.
        if (line.trimmed().startsWith("import ")) imports += line.trimmed() + '\n';
        else rest += line + '\n';
    }
    return imports + rest;
}

std::unique_ptr<QObject> make(const QByteArray& body, QObject* parentItem,
                              const QUrl& url = QUrl()) {
    QQmlComponent component(&engine());
    if (url.isEmpty())
        component.setData(withImports(body), QUrl(QStringLiteral("qrc:/test/Snippet.qml")));
    else
        component.loadUrl(url);
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    // Creation is split in two so that the parent is set before completeCreate() runs
    // Component.onCompleted handlers. Setting the visual parent passes no ownership; the returned
    // unique_ptr keeps it.
    QObject* object = component.beginCreate(engine().rootContext());
    if (!object) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    if (auto* item = qobject_cast<QQuickItem*>(object); item && parentItem)
        item->setParentItem(qobject_cast<QQuickItem*>(parentItem));
    component.completeCreate();
    if (component.isError()) ADD_FAILURE() << component.errorString().toStdString();
    return std::unique_ptr<QObject>(object);
}

}  // namespace

std::unique_ptr<QObject> create(const QByteArray& body) {
    return make(body, nullptr);
}

Stage::Stage(int width, int height) : window_(std::make_unique<QQuickWindow>()) {
    window_->resize(width, height);
    window_->setColor(QColor(0x2E, 0x34, 0x40));
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
}

Stage::~Stage() {
    // The root goes first, while the window whose content item is its visual parent still exists.
    root_.reset();
    window_.reset();
}

QQuickItem* Stage::load(const QByteArray& body) {
    // The new root is built before the assignment deletes the old one, so item pointers from an
    // earlier load dangle afterwards.
    root_ = make(body, window_->contentItem());
    auto* item = qobject_cast<QQuickItem*>(root_.get());
    QCoreApplication::processEvents();
    return item;
}

QQuickItem* Stage::loadUrl(const QUrl& url) {
    root_ = make(QByteArray(), window_->contentItem(), url);
    auto* item = qobject_cast<QQuickItem*>(root_.get());
    QCoreApplication::processEvents();
    return item;
}

QImage Stage::grab() {
    return window_->grabWindow();
}

void Stage::clickAt(QQuickItem* item, QPointF local) {
    // A negative x alone selects the centre: a 40 by 20 item is clicked at (20, 10).
    if (local.x() < 0) local = QPointF(item->width() / 2, item->height() / 2);
    const QPoint point = item->mapToScene(local).toPoint();
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, point);
    QCoreApplication::processEvents();
}

QQuickItem* find(QObject* root, const char* objectName) {
    if (!root) return nullptr;
    if (root->objectName() == QLatin1String(objectName)) return qobject_cast<QQuickItem*>(root);
    // Visual children first (components put their parts there), then QObject children.
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        for (QQuickItem* child : item->childItems())
            if (auto* hit = find(child, objectName)) return hit;
    }
    // Reaches items that are QObject children but not visual ones, such as those below a Window
    // root, which is no QQuickItem.
    return root->findChild<QQuickItem*>(QLatin1String(objectName));
}

QList<QQuickItem*> descendants(QQuickItem* root) {
    QList<QQuickItem*> out;
    for (QQuickItem* child : root->childItems()) {
        out << child;
        out << descendants(child);
    }
    return out;
}

QList<QQuickItem*> findAll(QQuickItem* root, const char* objectName) {
    QList<QQuickItem*> out;
    for (QQuickItem* item : descendants(root))
        if (item->objectName() == QLatin1String(objectName)) out << item;
    return out;
}

QVariant qmlProperty(QObject* object, const char* name) {
    // The object's context supplies the imports needed to resolve an attached type name like
    // "VLTheme".
    QQmlProperty property(object, QLatin1String(name), qmlContext(object));
    return property.read();
}

bool sameColour(const QColor& a, const QColor& b) {
    return a.rgba() == b.rgba();
}

}  // namespace velmora::test
