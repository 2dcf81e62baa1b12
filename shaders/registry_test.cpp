/*
 * Runs the registry from empty tables, so the first load or registration in a test also starts the
 * registry's own setup. Loaded shaders are identified by dynamic cast and then deleted, while the
 * reference count of the shared transform shows whether a shader was left behind. The token table
 * is separate state that unregisterShaders does not reset, so the tests that depend on declaration
 * order rebuild it before their first load. The last test drives ShaderTable directly, without the
 * registry.
 */
#include "shaders/registry.h"

#include <gtest/gtest.h>

#include "common/token.h"
#include "shaders/displacements.h"
#include "shaders/lights.h"
#include "shaders/procedural.h"
#include "shaders/surfaces.h"
#include "shaders/volumes.h"
#include "shaders/test_util.h"

using namespace testutil;

namespace {

// Empties the tables both before and after each test, because they are process-wide and a replaced
// factory would otherwise still be in force for the next test.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unregisterShaders();
    initQuark();
    t = makeTransform();
  }
  void TearDown() override {
    // Drops only the fixture's own reference; a shader still alive would keep holding its own.
    unref(t);
    unregisterShaders();
  }
  Transform* t = nullptr;
};

// Deletes what a load returned.
template <class T>
bool isA(Shader* s) {
  // A failed load passes null here: the cast then yields null, the result is false and the delete
  // does nothing. A shader of the wrong class is still deleted, so a failing check does not leak
  // it.
  bool ok = dynamic_cast<T*>(s) != nullptr;
  delete s;
  return ok;
}

TEST_F(RegistryTest, LoadsEveryBuiltInShaderOfItsKind) {
  Surface* first = loadSurface(kTokPlastic, t);
  ASSERT_NE(first, nullptr);
  Surface* second = loadSurface(kTokPlastic, t);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->fTransform, t);
  // One reference belongs to the fixture and one to each of the two live shaders: 1 + 2 = 3.
  EXPECT_EQ(t->fRefCount, 3u);
  // Loading does not count the caller as a holder, so an uncounted result has to be deleted
  // directly, as isA does.
  EXPECT_EQ(first->fRefCount, 0u);
  EXPECT_TRUE(isA<PlasticSurface>(first));
  EXPECT_TRUE(isA<PlasticSurface>(second));

  EXPECT_TRUE(isA<ConstantSurface>(loadSurface(kTokConstant, t)));
  EXPECT_TRUE(isA<DiffuseSurface>(loadSurface(kTokDiffuse, t)));
  EXPECT_TRUE(isA<MetalSurface>(loadSurface(kTokMetal, t)));
  EXPECT_TRUE(isA<ReflectMetalSurface>(loadSurface(kTokReflectmetal, t)));
  EXPECT_TRUE(isA<TexturePlasticSurface>(loadSurface(kTokTextureplastic, t)));
  // The lookup by name relies on the loads above: the registry declares this name at its first
  // load, not when the token table is set up.
  EXPECT_TRUE(isA<ShowstSurface>(loadSurface(find("showst"), t)));
  EXPECT_TRUE(isA<AmbientLight>(loadLight(kTokAmbient, t)));
  EXPECT_TRUE(isA<OmniLight>(loadLight(kTokOmni, t)));
  EXPECT_TRUE(isA<DistantLight>(loadLight(kTokDistant, t)));
  EXPECT_TRUE(isA<SpotLight>(loadLight(kTokSpot, t)));
  EXPECT_TRUE(isA<ShadDistantLight>(loadLight(find("shaddistant"), t)));
  EXPECT_TRUE(isA<ShadSpotLight>(loadLight(find("shadspot"), t)));
  EXPECT_TRUE(isA<WoodSurface>(loadSurface(find("wood"), t)));
  EXPECT_TRUE(isA<PlankSurface>(loadSurface(find("plank"), t)));
  EXPECT_TRUE(isA<MarbleSurface>(loadSurface(find("marble"), t)));
  EXPECT_TRUE(isA<ShellSurface>(loadSurface(find("shell"), t)));
  EXPECT_TRUE(isA<BellySurface>(loadSurface(find("belly"), t)));
  EXPECT_TRUE(isA<BeachSurface>(loadSurface(find("beach"), t)));
  EXPECT_TRUE(isA<CloudSurface>(loadSurface(find("cloud"), t)));
  EXPECT_TRUE(isA<TerranSurface>(loadSurface(find("terran"), t)));
  EXPECT_TRUE(isA<CloudsSurface>(loadSurface(find("clouds"), t)));
  EXPECT_TRUE(isA<StarfieldSurface>(loadSurface(find("starfield"), t)));
  EXPECT_TRUE(isA<DepthcueVolume>(loadVolume(kTokDepthcue, t)));
  EXPECT_TRUE(isA<FogVolume>(loadVolume(kTokFog, t)));
  EXPECT_TRUE(isA<BumpyDisplacement>(loadDisplacement(kTokBumpy, t)));
  EXPECT_TRUE(isA<WaveDisplacement>(loadDisplacement(find("wave"), t)));
  EXPECT_TRUE(isA<TerranDisplacement>(loadDisplacement(find("terrandisplace"), t)));
  // Both tokens are registered, but for the other kind; each kind searches its own table.
  EXPECT_EQ(loadVolume(kTokBumpy, t), nullptr);
  EXPECT_EQ(loadDisplacement(kTokFog, t), nullptr);
  // Every shader made above has been deleted, so only the fixture's reference is left. A leaked
  // shader would keep the count above 1.
  EXPECT_EQ(t->fRefCount, 1u);
}

TEST_F(RegistryTest, UnknownNamesAndNamesOfAnotherKindGiveNull) {
  // Declaring a name gives it a token but no factory, so the load has a valid token and still
  // finds nothing.
  unsigned unknown = declare("registry-test-nonesuch", kClassNone, kTypeNone);
  EXPECT_EQ(loadSurface(unknown, t), nullptr);
  // Token 0 is the value of the gShaderTokens entries before the first load; it must find no
  // factory.
  EXPECT_EQ(loadSurface(0, t), nullptr);
  EXPECT_EQ(loadLight(kTokPlastic, t), nullptr);
  EXPECT_EQ(loadSurface(kTokOmni, t), nullptr);
  EXPECT_EQ(loadVolume(kTokPlastic, t), nullptr);
  EXPECT_EQ(loadDisplacement(kTokSpot, t), nullptr);
  // The failed loads above have already filled the tables, so the name is known here even though
  // none of them returned a shader.
  EXPECT_EQ(loadLight(find("showst"), t), nullptr);
  EXPECT_EQ(t->fRefCount, 1u);
}

TEST_F(RegistryTest, FirstLoadDeclaresTheShaderTokensInOrder) {
  // A fresh table: the 30 names follow the predefined 58 in their order.
  freeQuark();
  initQuark();
  // The 58 predefined names take the ids up to 58, so this one gets 59 and pushes the registry's
  // first name to 60.
  unsigned before = declare("registry-test-scene-name", kClassConst, kTypeFloat);
  ASSERT_EQ(before, 59u);
  // Loading a predefined shader is enough to declare all the registry's names; the object itself
  // is not needed.
  delete loadSurface(kTokConstant, t);
  char const* names[] = {"showst", "wood", "plank", "ringscale", "lightwood", "darkwood",
                         "marble", "txtscale", "shell", "belly", "beach", "distortionscale",
                         "omega", "lambda", "octaves", "offset", "cloud", "skycolor",
                         "cloudcolor", "threshold", "terran", "clouds", "starfield",
                         "sealevel", "pswidth", "shaddistant", "shadspot", "shadowname",
                         "wave", "terrandisplace"};
  // Token k must be 60 + k, from 60 for showst to 89 for terrandisplace. The array and the lookup
  // by name are checked separately, as either could be out of step with the enum order.
  for (unsigned k = 0; k < 30; ++k) {
    EXPECT_EQ(find(names[k]), 60 + k) << names[k];
    EXPECT_EQ(gShaderTokens[k], 60 + k) << names[k];
  }
  struct Case {
    char const* name;
    int cls, type;
  };
  // A sample of both sorts of name: a shader name has neither class nor type, while parameters are
  // constants of the type their shader expects.
  Case const cases[] = {{"wood", kClassNone, kTypeNone},
                        {"ringscale", kClassConst, kTypeFloat},
                        {"lightwood", kClassConst, kTypeColor},
                        {"cloudcolor", kClassConst, kTypeColor},
                        {"octaves", kClassConst, kTypeInteger},
                        {"shadowname", kClassConst, kTypeString},
                        {"pswidth", kClassConst, kTypeFloat}};
  for (Case const& c : cases) {
    EXPECT_EQ(getClass(find(c.name)), c.cls) << c.name;
    EXPECT_EQ(getType(find(c.name)), c.type) << c.name;
  }
}

TEST_F(RegistryTest, NamesDeclaredByTheSceneKeepTheirIds) {
  freeQuark();
  initQuark();
  // Declared with another class and type than the registry uses, so that an overwritten
  // declaration would show.
  unsigned scene = declare("shadowname", kClassVary, kTypeFloat);
  unsigned showst = declare("showst", kClassNone, kTypeNone);
  delete loadSurface(kTokConstant, t);
  // The registry must take over the id the scene already has instead of making a second one, and
  // leave its class as kClassVary.
  EXPECT_EQ(gShaderTokens[kShTokShadowname], scene);
  EXPECT_EQ(getClass(scene), kClassVary);
  // The factory was registered under the scene's id, so the token obtained before the first load
  // works too.
  EXPECT_TRUE(isA<ShowstSurface>(loadSurface(showst, t)));
}

// Stand-alone factories for the registration tests; makeOmni serves as the one whose result is not
// a surface.
Shader* makeConstant(Transform* tr) { return new ConstantSurface(tr); }
Shader* makeOmni(Transform* tr) { return new OmniLight(tr); }

TEST_F(RegistryTest, RegistrationReplacesAndUnregisteringStartsAfresh) {
  // Registered before any load in this test: the replacement must survive the registration of the
  // built-in shaders.
  registerSurface(kTokPlastic, makeConstant);
  EXPECT_TRUE(isA<ConstantSurface>(loadSurface(kTokPlastic, t)));
  // A factory of the wrong kind yields null (its shader is deleted).
  registerSurface(kTokMetal, makeOmni);
  EXPECT_EQ(loadSurface(kTokMetal, t), nullptr);
  // The rejected light was deleted and gave its reference back, so the count is 1 again.
  EXPECT_EQ(t->fRefCount, 1u);

  unregisterShaders();
  unregisterShaders();  // a second time does nothing
  // The replacements went with the tables, so both tokens lead to the built-in classes again.
  EXPECT_TRUE(isA<PlasticSurface>(loadSurface(kTokPlastic, t)));
  EXPECT_TRUE(isA<MetalSurface>(loadSurface(kTokMetal, t)));
}

TEST_F(RegistryTest, ShadersOutliveTheTables) {
  Surface* sf = loadSurface(kTokDiffuse, t);
  ASSERT_NE(sf, nullptr);
  // From here on the surface lives without its table entry; it keeps its own reference to the
  // transform.
  unregisterShaders();
  placeElement(*sf);
  shade(*sf);
  EXPECT_EQ(sf->Oi, Color(1, 1, 1));
  delete sf;
}

// With 7 buckets, 3, 10 and 17 all leave remainder 3. Since new nodes go to the front, the chain
// reads 17, 10, 3, and finding 3 means passing two other nodes.
TEST(ShaderTableTest, BucketsChainByTokenModuloCount) {
  ShaderTable* table = ShaderTable::create(7);
  ASSERT_NE(table, nullptr);
  // 3, 10 and 17 share a bucket.
  EXPECT_TRUE(table->insert(3, makeConstant));
  EXPECT_TRUE(table->insert(10, makeOmni));
  EXPECT_TRUE(table->insert(17, makeConstant));
  EXPECT_EQ(table->lookup(10)->fFactory, makeOmni);
  EXPECT_EQ(table->lookup(3)->fToken, 3u);
  EXPECT_EQ(table->lookup(17)->fToken, 17u);
  // 24 also leaves remainder 3, so the whole chain is walked without a match, while 4 lands in an
  // empty bucket.
  EXPECT_EQ(table->lookup(24), nullptr);
  EXPECT_EQ(table->lookup(4), nullptr);
  delete table;
  // A table without buckets could not take a token modulo its count, so none is made.
  EXPECT_EQ(ShaderTable::create(0), nullptr);
}

}  // namespace
