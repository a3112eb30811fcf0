// Picture workers on for one test, whatever the machine's default, and back after it: for
// tests of what is decoded ahead.
#pragma once

#include "core/picture_loader.h"

namespace moor::test {

class PictureWorkersOn {
public:
    explicit PictureWorkersOn(int count = 2) { pictureLoader().setWorkers(count); }
    ~PictureWorkersOn() {
        pictureLoader().waitIdle();
        pictureLoader().setWorkers(PictureLoader::defaultWorkers());
    }
    PictureWorkersOn(const PictureWorkersOn&) = delete;
    PictureWorkersOn& operator=(const PictureWorkersOn&) = delete;
};

}  // namespace moor::test
