#pragma once

#include <QUuid>

// Random (version 4) UUIDs from a generator seeded once per thread from the
// system's random source. QUuid::createUuid() asks the system for every
// one, which costs a system call each: too slow for an import that makes a
// hundred thousand entries. The ids name entries and files; they guard nothing.
class RandomUuid
{
public:
    RandomUuid() = delete;
    static QUuid create();
};
