#pragma once
// A fresh Lua environment for a test: runs script text, and at tear-down checks that the Lua
// stack is balanced and that no reference held by host code leaked.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lua/bind/LuaEnv.h"
#include "lua/bind/LuaError.h"

namespace CorvaneTest {

class LuaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        env = std::make_unique<Engine::Lua::LuaEnv>();
        m_baseTop = Top();
    }
    void TearDown() override {
        if (!env->disposed()) {
            EXPECT_EQ(Top(), m_baseTop) << "Lua stack not balanced";
            env->DoString("collectgarbage()");
            env->Tick();
            EXPECT_EQ(env->liveReferences(), m_allowedRefs) << "host code kept Lua references";
        }
        env.reset();
    }

    void Run(const std::string& source) { env->DoString(source, "test"); }
    Engine::Variant Eval(const std::string& expression) { return env->Evaluate("return " + expression, "test"); }
    // The error a chunk raises (empty when it runs).
    std::string ErrorOf(const std::string& source) {
        try {
            env->DoString(source, "test");
        } catch (const Engine::Lua::LuaError& e) {
            return e.message();
        }
        return "";
    }
    // References a test deliberately keeps past tear-down.
    void AllowReferences(std::size_t n) { m_allowedRefs = n; }

    std::unique_ptr<Engine::Lua::LuaEnv> env;

private:
    int Top() const;
    int m_baseTop = 0;
    std::size_t m_allowedRefs = 0;
};

} // namespace CorvaneTest
