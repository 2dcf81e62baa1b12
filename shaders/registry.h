// The shader registry: turns a shader name (a token) into a new shader
// object of the kind asked for. One hash table per kind maps tokens to
// factories. The tables are filled at the first load: the tokens of the
// system's own shader and parameter names are declared then (so their ids
// depend on what the scene declared before) and every built-in shader is
// registered. The core's end call empties the tables with unregisterShaders.
#ifndef TSY_SHADERS_REGISTRY_H
#define TSY_SHADERS_REGISTRY_H

#include <cstdint>

class Transform;
class Shader;
class Surface;
class Light;
class Volume;
class Displacement;

// Makes a new shader of one concrete class with the given shader-space
// transform; null when the allocation fails.
typedef Shader* (*ShaderFactory)(Transform* transform);

// A chained hash table from tokens to factories. A token's bucket is the
// token modulo the bucket count; new nodes go to the front of their bucket.
class ShaderTable {
 public:
  struct Node {
    Node* fNext;
    uint32_t fToken;
    ShaderFactory fFactory;
  };

  // Null when the bucket array cannot be allocated.
  static ShaderTable* create(uint16_t count);
  ~ShaderTable();

  ShaderTable(ShaderTable const&) = delete;
  ShaderTable& operator=(ShaderTable const&) = delete;

  // The node of token, or null.
  Node* lookup(uint32_t token) const;
  // Puts a new node at the front of the token's bucket; false when out of
  // memory.
  bool insert(uint32_t token, ShaderFactory factory);
  uint16_t count() const { return fCount; }

 private:
  ShaderTable(Node** buckets, uint16_t count) : fBuckets(buckets), fCount(count) {}
  Node** fBuckets;  // each null or the first node of its bucket list
  uint16_t fCount;
};

// The tokens that the registry declares at the first load, in declaration
// order; gShaderTokens[k] is the id of name k (0 until the first load).
enum ShaderTokenIndex {
  kShTokShowst, kShTokWood, kShTokPlank, kShTokRingscale, kShTokLightwood,
  kShTokDarkwood, kShTokMarble, kShTokTxtscale, kShTokShell, kShTokBelly,
  kShTokBeach, kShTokDistortionscale, kShTokOmega, kShTokLambda,
  kShTokOctaves, kShTokOffset, kShTokCloud, kShTokSkycolor, kShTokCloudcolor,
  kShTokThreshold, kShTokTerran, kShTokClouds, kShTokStarfield,
  kShTokSealevel, kShTokPswidth, kShTokShaddistant, kShTokShadspot,
  kShTokShadowname, kShTokWave, kShTokTerrandisplace,
  kShaderTokenCount
};
extern unsigned gShaderTokens[kShaderTokenCount];

// Declares the tokens and registers every built-in shader; does nothing
// once done (until unregisterShaders).
void registerShaders();
// Registers factory under token for one kind; an existing entry of that
// token has its factory replaced.
void registerSurface(unsigned token, ShaderFactory factory);
void registerLight(unsigned token, ShaderFactory factory);
void registerVolume(unsigned token, ShaderFactory factory);
void registerDisplacement(unsigned token, ShaderFactory factory);

// A new shader of the kind asked for, made with the given transform; null
// when the token is not registered for that kind or when out of memory.
// The first call registers the built-in shaders. The caller owns the result
// through its reference count.
Surface* loadSurface(unsigned token, Transform* transform);
Light* loadLight(unsigned token, Transform* transform);
Volume* loadVolume(unsigned token, Transform* transform);
Displacement* loadDisplacement(unsigned token, Transform* transform);

// Frees the four tables; the next load registers again. Shaders already
// made are not affected.
void unregisterShaders();

#endif
