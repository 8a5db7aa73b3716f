/*
 * Keeps the global list of renderers to draw and decides when a renderer gets a material of its
 * own. Attaching, activation, removal, enabling and destruction each set a flag and then call
 * UpdateRegistration, which alone fills or clears slots of the list. A cleared slot stays in the
 * list as null, and its index waits in FreeSlots for the next renderer.
 */
#include "engine/render/Renderer.h"

#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/render/Material.h"

namespace Engine {

template <class R>
void Renderer::Describe(R& r) {
    r.property("enabled", &Renderer::enabled, &Renderer::set_enabled);
    r.property("isVisible", &Renderer::isVisible);
    r.property("sharedMaterial", &Renderer::sharedMaterial, &Renderer::set_sharedMaterial);
    r.property("sharedMaterials", &Renderer::sharedMaterials, &Renderer::set_sharedMaterials);
    r.property("material", &Renderer::material, &Renderer::set_material);
    r.property("materials", &Renderer::materials);
    r.property("sortingOrder", &Renderer::sortingOrder, &Renderer::set_sortingOrder);
    r.property("sortingLayerID", &Renderer::sortingLayerID, &Renderer::set_sortingLayerID);
    r.property("lightmapIndex", &Renderer::lightmapIndex, &Renderer::set_lightmapIndex);
    r.property("lightmapScaleOffset", &Renderer::lightmapScaleOffset, &Renderer::set_lightmapScaleOffset);
    r.property("isPartOfStaticBatch", &Renderer::isPartOfStaticBatch, &Renderer::set_isPartOfStaticBatch);
}

CORVANE_DEFINE_TYPE(Renderer, "Renderer")

namespace {
std::vector<Renderer*>& Registry() {
    static std::vector<Renderer*> all;
    return all;
}
std::vector<std::size_t>& FreeSlots() {
    static std::vector<std::size_t> free;
    return free;
}
// Starts at 1, so an order of 0 means the renderer was never attached.
std::uint64_t g_nextOrder = 1;
}  // namespace

const std::vector<Renderer*>& Renderer::All() { return Registry(); }

// Clearing m_enabled makes the wanted state false whatever the other flags say, so the list drops
// its pointer before the object is gone.
Renderer::~Renderer() {
    m_enabled = false;
    UpdateRegistration();
}

void Renderer::set_enabled(bool value) {
    m_enabled = value;
    UpdateRegistration();
}

void Renderer::OnAttached() {
    m_order = g_nextOrder++;
    m_active = gameObject() && gameObject()->activeInHierarchy();
    UpdateRegistration();
}

void Renderer::OnActivation(bool activeNow) {
    m_active = activeNow;
    UpdateRegistration();
}

void Renderer::OnRemoved() {
    m_active = false;
    UpdateRegistration();
}

void Renderer::UpdateRegistration() {
    const bool want = m_enabled && m_active && !IsDestroyed();
    auto& all = Registry();
    // Makes repeated calls harmless: without it, a second enable would take a second slot.
    if (want == m_registered) return;
    if (want) {
        // Holes are reused, so the list stays as long as the most renderers ever live at once.
        auto& free = FreeSlots();
        if (!free.empty()) {
            m_slot = free.back();
            free.pop_back();
            all[m_slot] = this;
        } else {
            m_slot = all.size();
            all.push_back(this);
        }
    } else if (m_slot < all.size() && all[m_slot] == this) {
        // The slot is nulled, not erased, because erasing would shift the others and make their
        // m_slot wrong. With slots 0, 1 and 2 in use, disabling the second leaves a null at 1 that
        // the next renderer takes.
        all[m_slot] = nullptr;
        FreeSlots().push_back(m_slot);
    }
    m_registered = want;
}

void Renderer::set_sharedMaterial(Ref<Material> material) {
    if (m_materials.empty()) m_materials.resize(1);
    m_materials[0] = std::move(material);
    // Lets the next material() call copy the new material instead of taking it for the private
    // copy.
    m_instanced = false;
}

void Renderer::set_sharedMaterials(std::vector<Ref<Material>> materials) {
    m_materials = std::move(materials);
    m_instanced = false;
}

Ref<Material> Renderer::material() const {
    if (m_materials.empty() || !m_materials[0]) return nullptr;
    if (!m_instanced) {
        auto copy = Material::CopyOf(*m_materials[0]);
        copy->set_name(m_materials[0]->name() + " (Instance)");
        m_materials[0] = std::move(copy);
        m_instanced = true;
    }
    return m_materials[0];
}

std::vector<Ref<Material>> Renderer::materials() const {
    material();
    return m_materials;
}

}  // namespace Engine
