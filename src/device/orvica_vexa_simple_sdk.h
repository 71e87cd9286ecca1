#pragma once

#include "device/orvica_vexa_base.h"

namespace orvica {

// The device object the camera instance creates. It adds nothing but its own
// teardown: the base destructor already stops the worker and releases the
// camera, so this one only makes sure that happens before the members go.
class COrvicaVexaSimpleSdk : public COrvicaVexaBase {
public:
    COrvicaVexaSimpleSdk() = default;
    ~COrvicaVexaSimpleSdk() override;
};

}  // namespace orvica
