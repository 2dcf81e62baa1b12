// The shader registry: four hash tables from tokens to factories, filled at
// the first load.
#include "shaders/registry.h"

#include <new>

#include "common/enums.h"
#include "common/token.h"
#include "shaders/displacements.h"
#include "shaders/lights.h"
#include "shaders/procedural.h"
#include "shaders/shader.h"
#include "shaders/surfaces.h"
#include "shaders/volumes.h"

// Finds the factory for a shader token and builds the shader, with one table per kind: surface,
// light, volume and displacement. The first registration or load calls registerShaders, which
// creates the tables, declares the shader names as tokens and files the built-in factories. Later
// registrations add or replace entries, and a load looks up the token, runs the factory and checks
// the kind of the result. Tables, tokens and the registered flag are globals used without locking,
// so calls must not overlap. unregisterShaders drops the tables, and the next use builds them
// again.
unsigned gShaderTokens[kShaderTokenCount] = {};

namespace {

// Null before registration, after unregisterShaders and when creation failed; registerIn and load
// check for this.
ShaderTable* gSurfaceTable = nullptr;
ShaderTable* gLightTable = nullptr;
ShaderTable* gVolumeTable = nullptr;
ShaderTable* gDisplacementTable = nullptr;
// Says that registerShaders has started, not that every allocation in it succeeded.
short gShadersRegistered = 0;

// Names declared at the first load, in ShaderTokenIndex order, with the
// class and type of each.
struct TokenDecl {
  char const* name;
  int cls;
  int type;
};

// Entry k supplies gShaderTokens[k], so a new name must take the same position here as in
// ShaderTokenIndex, or constructors and registrations would use the wrong token.
constexpr TokenDecl kShaderTokenDecls[kShaderTokenCount] = {
    {"showst", kClassNone, kTypeNone},
    {"wood", kClassNone, kTypeNone},
    {"plank", kClassNone, kTypeNone},
    {"ringscale", kClassConst, kTypeFloat},
    {"lightwood", kClassConst, kTypeColor},
    {"darkwood", kClassConst, kTypeColor},
    {"marble", kClassNone, kTypeNone},
    {"txtscale", kClassConst, kTypeFloat},
    {"shell", kClassNone, kTypeNone},
    {"belly", kClassNone, kTypeNone},
    {"beach", kClassNone, kTypeNone},
    {"distortionscale", kClassConst, kTypeFloat},
    {"omega", kClassConst, kTypeFloat},
    {"lambda", kClassConst, kTypeFloat},
    {"octaves", kClassConst, kTypeInteger},
    {"offset", kClassConst, kTypeFloat},
    {"cloud", kClassNone, kTypeNone},
    {"skycolor", kClassConst, kTypeColor},
    {"cloudcolor", kClassConst, kTypeColor},
    {"threshold", kClassConst, kTypeFloat},
    {"terran", kClassNone, kTypeNone},
    {"clouds", kClassNone, kTypeNone},
    {"starfield", kClassNone, kTypeNone},
    {"sealevel", kClassConst, kTypeFloat},
    {"pswidth", kClassConst, kTypeFloat},
    {"shaddistant", kClassNone, kTypeNone},
    {"shadspot", kClassNone, kTypeNone},
    {"shadowname", kClassConst, kTypeString},
    {"wave", kClassNone, kTypeNone},
    {"terrandisplace", kClassNone, kTypeNone},
};

// A new shader of class T; null when out of memory (also when a member's
// allocation fails inside the constructor), so no exception reaches the core.
template <class T>
Shader* make(Transform* transform) {
  try {
    // nothrow covers only the memory of the object itself. If the constructor throws, the language
    // destroys the finished members and frees that memory, so the handler has nothing to delete.
    return new (std::nothrow) T(transform);
  } catch (std::bad_alloc const&) {
    return nullptr;
  }
}

// Registering before the first load registers the built-in shaders first,
// so that they do not later replace what the caller registered.
void registerIn(ShaderTable* const& table, unsigned token, ShaderFactory factory) {
  // table is a reference because this call may be what creates it; a pointer passed by value would
  // still be null on the next line.
  if (!gShadersRegistered) registerShaders();
  if (!table) return;
  // Replacing the factory in place keeps one node per token.
  if (ShaderTable::Node* node = table->lookup(token))
    node->fFactory = factory;
  else
    table->insert(token, factory);
}

// The factory's shader when it is of kind T; a shader of another kind (a
// factory registered under the wrong kind) is deleted.
template <class T>
T* load(ShaderTable* const& table, unsigned token, Transform* transform) {
  if (!gShadersRegistered) registerShaders();
  if (!table) return nullptr;
  ShaderTable::Node* node = table->lookup(token);
  // A token registered with a null factory counts as unknown.
  if (!node || !node->fFactory) return nullptr;
  Shader* shader = node->fFactory(transform);
  if (!shader) return nullptr;
  // The tables store factories of one common type, so the kind can only be checked on the finished
  // object. On success the caller receives the new object, and the table keeps no pointer to it.
  T* typed = dynamic_cast<T*>(shader);
  if (!typed) delete shader;
  return typed;
}

// Takes the pointer by reference so that the global itself becomes null; a table that was never
// created is fine, as deleting null does nothing.
void destroy(ShaderTable*& table) {
  delete table;
  table = nullptr;
}

}  // namespace

ShaderTable* ShaderTable::create(uint16_t count) {
  // lookup and insert take the token modulo the count, so a table needs at least one bucket.
  if (count == 0) return nullptr;
  Node** buckets = new (std::nothrow) Node*[count];
  if (!buckets) return nullptr;
  for (uint16_t i = 0; i < count; ++i) buckets[i] = nullptr;
  ShaderTable* table = new (std::nothrow) ShaderTable(buckets, count);
  // The table's destructor frees the buckets, but without a table none will run, so they are freed
  // here.
  if (!table) delete[] buckets;
  return table;
}

ShaderTable::~ShaderTable() {
  for (uint16_t i = 0; i < fCount; ++i) {
    Node* node = fBuckets[i];
    while (node) {
      // The link is read before the node that holds it is deleted.
      Node* next = node->fNext;
      delete node;
      node = next;
    }
  }
  delete[] fBuckets;
}

ShaderTable::Node* ShaderTable::lookup(uint32_t token) const {
  // Tokens that share a bucket are told apart by comparing the full value: with 31 buckets, tokens
  // 9 and 40 both fall in bucket 9.
  for (Node* node = fBuckets[token % fCount]; node; node = node->fNext)
    if (node->fToken == token) return node;
  return nullptr;
}

// Does not look for an existing entry. A second node for a token would go to the head of the chain
// and hide the older one, which is why registerIn calls lookup first. False means that memory ran
// out and the table is unchanged.
bool ShaderTable::insert(uint32_t token, ShaderFactory factory) {
  Node* node = new (std::nothrow) Node{nullptr, token, factory};
  if (!node) return false;
  Node*& head = fBuckets[token % fCount];
  node->fNext = head;
  head = node;
  return true;
}

void registerShaders() {
  if (gShadersRegistered) return;
  // Chaining lets a table hold more entries than buckets, so these counts affect only speed.
  gSurfaceTable = ShaderTable::create(31);
  gLightTable = ShaderTable::create(17);
  gVolumeTable = ShaderTable::create(7);
  gDisplacementTable = ShaderTable::create(17);
  // Must be set before the registrations below: registerIn calls this function while the flag is
  // 0, and would recurse without end.
  gShadersRegistered = 1;

  // Comes before the registrations, which use these tokens as keys, and before a factory can run,
  // since the constructors read them to name their parameters.
  for (int k = 0; k < kShaderTokenCount; ++k)
    gShaderTokens[k] =
        declare(kShaderTokenDecls[k].name, kShaderTokenDecls[k].cls, kShaderTokenDecls[k].type);

  // Here make is instantiated per class, which gives each class a plain function of the type the
  // table stores.
  registerSurface(kTokConstant, make<ConstantSurface>);
  registerSurface(kTokDiffuse, make<DiffuseSurface>);
  registerSurface(kTokMetal, make<MetalSurface>);
  registerSurface(kTokReflectmetal, make<ReflectMetalSurface>);
  registerSurface(kTokPlastic, make<PlasticSurface>);
  registerSurface(kTokTextureplastic, make<TexturePlasticSurface>);
  registerSurface(gShaderTokens[kShTokShowst], make<ShowstSurface>);
  registerSurface(gShaderTokens[kShTokWood], make<WoodSurface>);
  registerSurface(gShaderTokens[kShTokPlank], make<PlankSurface>);
  registerSurface(gShaderTokens[kShTokMarble], make<MarbleSurface>);
  registerSurface(gShaderTokens[kShTokShell], make<ShellSurface>);
  registerSurface(gShaderTokens[kShTokBelly], make<BellySurface>);
  registerSurface(gShaderTokens[kShTokBeach], make<BeachSurface>);
  registerSurface(gShaderTokens[kShTokCloud], make<CloudSurface>);
  registerSurface(gShaderTokens[kShTokTerran], make<TerranSurface>);
  registerSurface(gShaderTokens[kShTokClouds], make<CloudsSurface>);
  registerSurface(gShaderTokens[kShTokStarfield], make<StarfieldSurface>);

  registerLight(kTokAmbient, make<AmbientLight>);
  registerLight(kTokOmni, make<OmniLight>);
  registerLight(kTokDistant, make<DistantLight>);
  registerLight(kTokSpot, make<SpotLight>);
  registerLight(gShaderTokens[kShTokShaddistant], make<ShadDistantLight>);
  registerLight(gShaderTokens[kShTokShadspot], make<ShadSpotLight>);

  registerVolume(kTokDepthcue, make<DepthcueVolume>);
  registerVolume(kTokFog, make<FogVolume>);

  registerDisplacement(kTokBumpy, make<BumpyDisplacement>);
  registerDisplacement(gShaderTokens[kShTokWave], make<WaveDisplacement>);
  registerDisplacement(gShaderTokens[kShTokTerrandisplace], make<TerranDisplacement>);
}

void registerSurface(unsigned token, ShaderFactory factory) {
  registerIn(gSurfaceTable, token, factory);
}

void registerLight(unsigned token, ShaderFactory factory) {
  registerIn(gLightTable, token, factory);
}

void registerVolume(unsigned token, ShaderFactory factory) {
  registerIn(gVolumeTable, token, factory);
}

void registerDisplacement(unsigned token, ShaderFactory factory) {
  registerIn(gDisplacementTable, token, factory);
}

// Null covers an unknown token, a failed allocation and a factory that built another kind of
// shader.
Surface* loadSurface(unsigned token, Transform* transform) {
  return load<Surface>(gSurfaceTable, token, transform);
}

Light* loadLight(unsigned token, Transform* transform) {
  return load<Light>(gLightTable, token, transform);
}

Volume* loadVolume(unsigned token, Transform* transform) {
  return load<Volume>(gVolumeTable, token, transform);
}

Displacement* loadDisplacement(unsigned token, Transform* transform) {
  return load<Displacement>(gDisplacementTable, token, transform);
}

// Shaders already loaded are not touched, since the tables hold only factories.
void unregisterShaders() {
  if (!gShadersRegistered) return;
  destroy(gSurfaceTable);
  destroy(gLightTable);
  destroy(gVolumeTable);
  destroy(gDisplacementTable);
  // With the flag cleared, the next registration or load files the built-in shaders again; what
  // callers had registered is gone and has to be registered anew.
  gShadersRegistered = 0;
}
