#pragma once
// The small scene the golden-image tests draw: an orthographic camera, sprites of one packed
// atlas, a rotated cube with a material colour, and a quad seen only through a
// stencil mask. 160 x 120 pixels, 10 pixels to a unit.
namespace CorvaneTest {

constexpr int kTestSceneWidth = 160;
constexpr int kTestSceneHeight = 120;

// Builds it in the current runtime's active scene and sets the screen size.
void BuildRenderTestScene();

}  // namespace CorvaneTest
