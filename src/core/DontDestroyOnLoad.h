#pragma once
// Keeps its object across scene loads, then removes itself (the object stays).
#include "engine/object/Behaviour.h"

namespace Corvane {

class DontDestroyOnLoad : public Engine::Behaviour {
    CORVANE_OBJECT(DontDestroyOnLoad, Engine::Behaviour)
protected:
    void Awake() override;
};

} // namespace Corvane
