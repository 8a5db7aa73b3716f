// The host's animator as scripts see it: its states, the playing state, Play and HasState.
#include "engine/anim/Animator.h"
#include "lua/bind/ClassBuilder.h"

CORVANE_LUA_EXPORT(Engine::Animator)
