/*
 * Holds the application's zoom factor in a QSettings store. The constructor reads it once, and
 * setZoomScale writes it and signals each real change. The three step slots only compute a new
 * factor through ZoomSteps and pass it to setZoomScale, so every change is stored and announced in
 * one place.
 */
#include "ZoomSetting.h"
#include "ZoomSteps.h"

#include <QCoreApplication>
#include <QSettings>

#include <cmath>

namespace Quillmox {

ZoomSetting &ZoomSetting::shared()
{
    // Parented to the application so that it goes with it and never outlives QCoreApplication.
    static ZoomSetting *instance = new ZoomSetting(QCoreApplication::instance());
    return *instance;
}

QString ZoomSetting::key()
{
    return QStringLiteral("contentZoomScale");
}

ZoomSetting::ZoomSetting(QObject *parent)
    : QObject(parent),
      m_settings(new QSettings(QStringLiteral("Quillmox"), QStringLiteral("Quillmox"), this))
{
    bool ok = false;
    // A missing key or a stored value that is not a number leaves ok false, so the default of 1.0
    // stays.
    const double stored = m_settings->value(key()).toDouble(&ok);
    if (ok)
        m_zoomScale = stored;
}

ZoomSetting::~ZoomSetting() = default;

void ZoomSetting::setZoomScale(double zoomScale)
{
    // NaN compares unequal even to itself, so without the isnan check a stored NaN would be
    // written and signalled again on every call.
    const bool same
        = zoomScale == m_zoomScale || (std::isnan(zoomScale) && std::isnan(m_zoomScale));
    if (same)
        return;
    m_zoomScale = zoomScale;
    m_settings->setValue(key(), zoomScale);
    emit zoomScaleChanged(zoomScale);
}

void ZoomSetting::zoomIn()
{
    setZoomScale(ZoomSteps::zoomedIn(m_zoomScale));
}

void ZoomSetting::zoomOut()
{
    setZoomScale(ZoomSteps::zoomedOut(m_zoomScale));
}

void ZoomSetting::resetZoom()
{
    setZoomScale(ZoomSteps::actualSize);
}

} // namespace Quillmox
