/*
 * Builds each id from two 64-bit draws of a per-thread generator, so threads share no generator
 * state and need no lock.
 */
#include "RandomUuid.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QtEndian>

QUuid RandomUuid::create()
{
    thread_local QRandomGenerator64 generator = [] {
        quint32 seed[8];
        QRandomGenerator::system()->fillRange(seed);
        return QRandomGenerator64(seed, seed + 8);
    }();
    uchar bytes[16];
    qToBigEndian(generator.generate(), bytes);
    qToBigEndian(generator.generate(), bytes + 8);
    // 0xAB becomes 0x4B here; below, 0xFF becomes 0xBF.
    bytes[6] = uchar((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = uchar((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(QByteArrayView(bytes, 16));
}
