#pragma once

// What the history page's benchmarks share: their start, timing figures and
// a picture that looks like a photo to an encoder.
#include "HistoryPageFixture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

// Makes the application draw offscreen; for the application's argc, so it
// runs before the application is made.
inline int &offscreen(int &argc)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

// Signs the fixture in; says so on stderr when it could not.
inline bool signIn(HistoryPageFixture &f)
{
    if (f.start())
        return true;
    std::fprintf(stderr, "sign-in failed\n");
    return false;
}

// Fonts and styles load once per run, before any page: not the page's cost.
// The page warmed up shows `category`.
inline void warmUpPage(HistoryPageFixture &f, ClipCategory category)
{
    ClipboardPageFilter other;
    other.setCategory(category);
    ClipboardPage warmUp(f.env(), &other);
    warmUp.resize(360, 640);
    warmUp.grab();
}

inline double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A PNG of gradients and shapes, so it does not compress to nothing.
inline QByteArray photoPng(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(20, 90, 160));
    g.setColorAt(1, QColor(230, 180, 60));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 400; ++i) {
        p.setBrush(QColor::fromHsv((i * 37) % 360, 120, 200));
        p.drawEllipse(QPoint((i * 97) % size.width(), (i * 53) % size.height()), 20 + i % 60, 10 + i % 40);
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
