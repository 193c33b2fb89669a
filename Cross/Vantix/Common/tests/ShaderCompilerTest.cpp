// The shader compiler: rule files, rewriting, pass splitting and the cache.
#include "Cross/Vantix/Common/NodeBox.h"
#include "Cross/Vantix/Common/ShaderCompiler.h"

#include "Engine/Debug/Debug.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using vx::NodeBox;
using vx::ShaderNode;

namespace {

// Leaves and mult nodes fit one pass, nothing else does. A pass records
// the index of the node it was made for; a leaf's pass has blend 5.
class TestCompiler : public vx::ShaderCompiler {
public:
    int resets = 0;
    void Reset() override { ++resets; }
    uint8_t LeafKey(const ShaderNode* node) override
    {
        return static_cast<uint8_t>(node->kind * 16 + (node->kind == vx::NODE_COLOUR ? node->colourSource : 0));
    }
    bool FitsOnePass(vx::PassRecord& pass, const ShaderNode* node, const std::vector<ShaderNode*>&) override
    {
        if (!node) return false;
        const bool fits = node->kind != vx::NODE_OPERATION || node->operation == vx::OP_MULT;
        if (fits) {
            pass.deviceData[0] = static_cast<uint8_t>(node->index);
            if (node->kind != vx::NODE_OPERATION) pass.blend = 5;
        }
        return fits;
    }
};

ShaderNode* Op(int32_t operation, ShaderNode* left, ShaderNode* right)
{
    ShaderNode* node = NodeBox::CreateNode(vx::NODE_OPERATION);
    node->operation = operation;
    if (left) NodeBox::Attach(node, left, 0);
    if (right) NodeBox::Attach(node, right, 1);
    return node;
}

ShaderNode* Colour(uint32_t argb, int32_t source = vx::COLOUR_CONSTANT)
{
    ShaderNode* node = NodeBox::CreateNode(vx::NODE_COLOUR);
    node->constantColour = argb;
    node->colourSource = source;
    return node;
}

ShaderNode* Texture(int8_t filter = vx::FILTER_LINEARMIPMAPPOINT)
{
    ShaderNode* node = NodeBox::CreateNode(vx::NODE_TEXTURE);
    node->filter = filter;
    return node;
}

std::string Text(const ShaderNode* node)
{
    std::string text;
    NodeBox::Describe(node, text);
    return text;
}

struct TreeDeleter {
    void operator()(ShaderNode* n) const { NodeBox::FreeTree(n); }
};
using Tree = std::unique_ptr<ShaderNode, TreeDeleter>;

} // namespace

TEST(ShaderCompiler, RuleFileLines)
{
    struct Case {
        const char* what;
        const char* text;
        size_t rules;
        size_t supported;
    };
    const Case cases[] = {
        {"no replacement", ":+,commutative", 0, 0},
        {"comments and blank lines", "# rules\n\n  (:+ a b) (:* a b)\n", 0, 0},
        {"one rule, tabs and CR", "(:+\ta:texture\tb:colour)\t(:* a b)\r\n", 1, 0},
        {"letter twice in replacement", "(:+ a b) (:* a a)", 0, 0},
        {"letter the pattern lacks", "(:+ a b) (:* a c)", 0, 0},
        {"flag-made node in replacement", "(:+ a :white) (:* a :black)", 1, 0},
        {"supported patterns", "Onepass  (:* :texture :colour)\nOshort\nopass    :texture", 0, 2},
        {"invalid pattern", "(? a b) (:* a b)", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCompiler compiler;
        compiler.LoadRulesText(c.text);
        EXPECT_EQ(compiler.GetRuleCount(), c.rules);
        EXPECT_EQ(compiler.GetSupportedPatternCount(), c.supported);
    }
    TestCompiler compiler;
    compiler.LoadRulesText("(:+\ta:texture b:colour) (:* a b)\r\n");
    ASSERT_EQ(compiler.GetRuleCount(), 1u);
    EXPECT_EQ(compiler.GetRuleText(0), "(:+ a:texture b:colour) (:* a b)");
}

TEST(ShaderCompiler, RuleRewritesATreeKeepingCapturedNodes)
{
    TestCompiler compiler;
    compiler.LoadRulesText("(:+ a:texture b:colour) (:* a b)");
    Tree tree(Op(vx::OP_ADD, Texture(vx::FILTER_ANISOTROPIC), Colour(0xFF123456)));
    tree.reset(compiler.ApplyRules(tree.release()));
    ASSERT_TRUE(tree);
    EXPECT_EQ(Text(tree.get()), "(mult texture:null,uv0,tile,anisotropic colour:constant)");
    EXPECT_EQ(tree->right->constantColour, 0xFF123456u);
    EXPECT_EQ(tree->left->parent, tree.get());
    EXPECT_EQ(tree->parent, nullptr);

    // Nested: the inner add is rewritten in place under its parent.
    Tree nested(Op(vx::OP_BLEND, Op(vx::OP_ADD, Texture(), Colour(1)), Colour(2, vx::COLOUR_DIFFUSE)));
    nested.reset(compiler.ApplyRules(nested.release()));
    EXPECT_EQ(Text(nested.get()),
              "(blend (mult texture:null,uv0,tile,linearmipmappoint colour:constant) colour:diffuse)");
    EXPECT_EQ(nested->left->parent, nested.get());

    // Operands the pattern does not accept stay.
    Tree other(Op(vx::OP_ADD, Colour(1), Texture()));
    other.reset(compiler.ApplyRules(other.release()));
    EXPECT_EQ(other->operation, vx::OP_ADD);
}

TEST(ShaderCompiler, RepeatedLetterNeedsEqualNodes)
{
    TestCompiler compiler;
    compiler.LoadRulesText("(:+ a a) (:* a :white)");
    ASSERT_EQ(compiler.GetRuleCount(), 1u);

    Tree same(Op(vx::OP_ADD, Colour(0xFF00FF00), Colour(0xFF00FF00)));
    same.reset(compiler.ApplyRules(same.release()));
    EXPECT_EQ(Text(same.get()), "(mult colour:constant colour:constant,white)");
    EXPECT_EQ(same->left->constantColour, 0xFF00FF00u);

    Tree differentColours(Op(vx::OP_ADD, Colour(1), Colour(2)));
    differentColours.reset(compiler.ApplyRules(differentColours.release()));
    EXPECT_EQ(differentColours->operation, vx::OP_ADD);

    Tree differentTextures(Op(vx::OP_ADD, Texture(vx::FILTER_POINT), Texture(vx::FILTER_POINT)));
    float scroll[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    differentTextures->right->texMatrix[3][0] = scroll[12];
    differentTextures.reset(compiler.ApplyRules(differentTextures.release()));
    EXPECT_EQ(differentTextures->operation, vx::OP_ADD);
}

TEST(ShaderCompiler, UnreachedTermsDoNotKeepAnEarlierMatch)
{
    // The inner group's letters are only reached when the add's left
    // operand is an operation.
    TestCompiler compiler;
    compiler.LoadRulesText("(:+ (: a b) c) (:* a c)");
    Tree first(Op(vx::OP_ADD, Op(vx::OP_BLEND, Texture(), Colour(1)), Colour(2)));
    first.reset(compiler.ApplyRules(first.release()));
    EXPECT_EQ(Text(first.get()), "(mult texture:null,uv0,tile,linearmipmappoint colour:constant)");
    first.reset();

    // The texture captured above is gone; a leaf operand leaves 'a' unset.
    Tree second(Op(vx::OP_ADD, Colour(3), Colour(4, vx::COLOUR_DIFFUSE)));
    second.reset(compiler.ApplyRules(second.release()));
    EXPECT_EQ(Text(second.get()), "(mult null colour:diffuse)");
}

TEST(ShaderCompiler, RulesThatNeverFinishAreCutOff)
{
    TestCompiler compiler;
    compiler.LoadRulesText("(:* a b) (:* b a)");
    db::CaptureSink capture;
    Tree tree(Op(vx::OP_MULT, Colour(1), Colour(2)));
    tree.reset(compiler.ApplyRules(tree.release()));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->operation, vx::OP_MULT);
    EXPECT_TRUE(capture.Contains("VANTIX - Shader rules keep rewriting; stopped at rule '(:* a b) (:* b a)'"));
}

TEST(ShaderCompiler, PassSplitting)
{
    TestCompiler compiler;
    vx::CompileResult result;

    // A leaf root that fits: one pass with the blend the device wrote.
    Tree leaf(Texture());
    compiler.Compile(leaf.get(), result);
    ASSERT_EQ(result.compiled->passes.size(), 1u);
    EXPECT_EQ(result.compiled->passes[0].blend, 5);

    // (add (mult tex col) col2): the add does not fit, both operands do.
    // Add is commutative, so the right operand (index 4) is drawn first.
    Tree add(Op(vx::OP_ADD, Op(vx::OP_MULT, Texture(), Colour(1)), Colour(2)));
    compiler.Compile(add.get(), result);
    ASSERT_EQ(result.compiled->passes.size(), 2u);
    EXPECT_EQ(result.compiled->passes[0].blend, 0);
    EXPECT_EQ(result.compiled->passes[0].deviceData[0], 4);
    EXPECT_EQ(result.compiled->passes[1].blend, 2);
    EXPECT_EQ(result.compiled->passes[1].deviceData[0], 1);
    ASSERT_EQ(result.nodes.size(), 5u);
    EXPECT_EQ(result.nodes[4], add->right);
    EXPECT_EQ(add->right->index, 4);

    // A right operand that does not fit: the left pass alone.
    Tree lone(Op(vx::OP_ADD, Texture(), Op(vx::OP_ADD, Colour(1), Colour(2))));
    compiler.Compile(lone.get(), result);
    ASSERT_EQ(result.compiled->passes.size(), 1u);
    EXPECT_EQ(result.compiled->passes[0].blend, 0);

    // Neither add nor mult at a split has no blend mode.
    Tree blend(Op(vx::OP_BLEND, Texture(), Colour(1)));
    try {
        compiler.Compile(blend.get(), result);
        ADD_FAILURE() << "no fatal report";
    } catch (const db::FatalError& e) {
        EXPECT_STREQ(e.what(), "Unable to decypher blend mode for this operation. pNode->opType=6");
    }
}

TEST(ShaderCompiler, SupportedPatternsAndRulesShapeThePasses)
{
    TestCompiler compiler;
    // The device draws (add texture colour) in one pass after all.
    compiler.LoadRulesText("Oaddpass (:+ :texture :colour)");
    Tree add(Op(vx::OP_ADD, Texture(), Colour(1)));
    vx::CompileResult result;
    compiler.Compile(add.get(), result);
    ASSERT_EQ(result.compiled->passes.size(), 1u);

    // A rule turning the add into a mult, which fits.
    TestCompiler rewriting;
    rewriting.LoadRulesText("(:+ a:texture b:colour) (:* a b)");
    Tree add2(Op(vx::OP_ADD, Texture(), Colour(1)));
    rewriting.Compile(add2.get(), result);
    ASSERT_EQ(result.compiled->passes.size(), 1u);
    // The compiled graph is the source's copy, not the rewritten tree.
    EXPECT_EQ(result.compiled->graph->operation, vx::OP_ADD);
    EXPECT_EQ(add2->operation, vx::OP_ADD);
}

TEST(ShaderCompiler, CacheHitReturnsTheSameResultAndRefillsNodes)
{
    TestCompiler compiler;
    vx::CompileResult first;
    Tree a(Op(vx::OP_ADD, Op(vx::OP_MULT, Texture(), Colour(1)), Colour(2)));
    compiler.Compile(a.get(), first);

    // Same structure and leaf keys, different nodes and colours.
    Tree b(Op(vx::OP_ADD, Op(vx::OP_MULT, Texture(vx::FILTER_POINT), Colour(7)), Colour(8)));
    vx::CompileResult second;
    compiler.Compile(b.get(), second);
    EXPECT_EQ(second.compiled, first.compiled);
    EXPECT_EQ(compiler.GetCacheSize(), 1u);
    ASSERT_EQ(second.nodes.size(), 5u);
    EXPECT_EQ(second.nodes[0], b.get());
    EXPECT_EQ(second.nodes[3], b->left->right);
    EXPECT_EQ(b->left->right->index, 3);

    // A different leaf key is a different shader.
    Tree c(Op(vx::OP_ADD, Op(vx::OP_MULT, Texture(), Colour(1, vx::COLOUR_DIFFUSE)), Colour(2)));
    vx::CompileResult third;
    compiler.Compile(c.get(), third);
    EXPECT_NE(third.compiled, first.compiled);
    EXPECT_EQ(compiler.GetCacheSize(), 2u);
}

TEST(ShaderCompiler, LoadRulesReadsTheDriversFolder)
{
    namespace fs = std::filesystem;
    // The rules are read from "drivers/" below the current folder.
    const TempWorkingFolder folder("shader_rules");
    TestCompiler missing;
    EXPECT_FALSE(missing.LoadRules("vxNoSuchDriver"));
    EXPECT_EQ(missing.GetRuleCount(), 0u);

    fs::create_directories("drivers");
    const fs::path file = fs::path("drivers") / "vxRuleTest";
    {
        std::ofstream out(file);
        out << "# test rules\n(:+ a:texture b:colour) (:* a b)\nOpass    :light\n";
    }
    TestCompiler compiler;
    EXPECT_TRUE(compiler.LoadRules("vxRuleTest"));
    EXPECT_EQ(compiler.GetRuleCount(), 1u);
    EXPECT_EQ(compiler.GetSupportedPatternCount(), 1u);
    fs::remove(file);
}
