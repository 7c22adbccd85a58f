// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/web/SharedGlContext.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QOpenGLContext>
#include <QtGui/QSurfaceFormat>

// The toolkit exports these for the modules that share one context (the web engine declares
// them the same way); they have no public header.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace Corvelane::Ui {

namespace {

// Made here, deleted while the application ends, before its windowing is gone (as the
// toolkit deletes the one it makes itself).
QOpenGLContext* g_ownContext = nullptr;

void deleteOwnContext()
{
    if (qt_gl_global_share_context() == g_ownContext) qt_gl_set_global_share_context(nullptr);
    delete g_ownContext;
    g_ownContext = nullptr;
}

}  // namespace

void ensureSharedGlContext()
{
    // Contexts and GL widgets made from now on share with the global context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qt_gl_global_share_context()) return;
    g_ownContext = new QOpenGLContext;
    g_ownContext->setFormat(QSurfaceFormat::defaultFormat());
    // Global even when it could not be made, as the toolkit's own is.
    g_ownContext->create();
    qt_gl_set_global_share_context(g_ownContext);
    qAddPostRoutine(deleteOwnContext);
}

}  // namespace Corvelane::Ui
