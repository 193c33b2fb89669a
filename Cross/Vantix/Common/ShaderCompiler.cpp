/*
 * Turns a shader graph into a list of drawing passes, guided by rewrite rules and supported
 * patterns read from text. ParseLine hands each line to a TermParser, which builds pattern trees;
 * Compile then looks the graph up in a cache and, on a miss, rewrites a copy with ApplyRules and
 * splits it with BuildPasses. Matching writes captured nodes into the rules' own pattern trees, so
 * a match and the Build that uses it must not be interleaved with another match of the same rule.
 * Rules should be loaded before the first Compile, because loading does not drop results already
 * cached.
 */
#include "Cross/Vantix/Common/ShaderCompiler.h"

#include "Cross/Vantix/Common/NodeBox.h"
#include "Cross/Vantix/Common/TransformNodeFlag.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Memory/MemoryPool.h"
#include "Engine/Win/AsciiText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <sstream>
#include <utility>

namespace vx {
namespace {

// A rule set that never stops rewriting would hang the game on the first
// shader that triggers it; cut it off instead.
constexpr int kRewriteBudget = 100000;

struct KeywordFlags {
    TransformFlag_SomeOp add{OP_ADD};
    TransformFlag_SomeOp mult{OP_MULT};
    TransformFlag_ConstantColour almostBlack{0xFF000100u};
    TransformFlag_SomeOp alphaCombine{OP_ALPHACOMBINE};
    TransformFlag_ConstantColour black{0xFF000000u};
    TransformFlag_SomeNode colour{NODE_COLOUR};
    TransformFlag_Commutative commutative;
    TransformFlag_SomeColour constant{COLOUR_CONSTANT};
    TransformFlag_SomeColour diffuse{COLOUR_DIFFUSE};
    TransformFlag_SomeNode light{NODE_LIGHT};
    TransformFlag_Null null;
    TransformFlag_SomeNode op{NODE_OPERATION};
    TransformFlag_SomeOp selectA{OP_SELECTA};
    TransformFlag_SomeOp selectB{OP_SELECTB};
    TransformFlag_SomeColour specular{COLOUR_SPECULAR};
    TransformFlag_SomeNode texture{NODE_TEXTURE};
    TransformFlag_TextureMatrix texMatrix;
    TransformFlag_TextureGen texGen;
    TransformFlag_ConstantColour white{0xFFFFFFFFu};
};

// Stateless constants shared by every compiler.
const KeywordFlags& Keywords()
{
    // Parsed tests and each compiler's keyword map keep plain pointers into this object, so it has
    // to be static and outlive them.
    static const KeywordFlags s_flags;
    return s_flags;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Reads the terms of one line. Pattern and replacement of a rule share the
// letter table; it is dropped with the parser after the line.
class TermParser {
public:
    // Line and keyword map are held by reference and must outlive the parser.
    TermParser(const std::string& line, const std::map<std::string, const TransformNodeFlag*>& keywords)
        : m_line(line), m_keywords(keywords)
    {}

    size_t pos = 0;
    // Once false it stays false: parsing runs on to the end of the term, and ParseLine then drops
    // the whole rule.
    bool replacementValid = true;

    void SkipBlanks()
    {
        while (pos < m_line.size() && IsBlank(m_line[pos])) ++pos;
    }

    // Null when the term is invalid; the position then has not moved past
    // the offending character.
    std::unique_ptr<PatternNode> Term(bool pattern)
    {
        // A bracketed term is a leaf followed by its left and right sub-terms. For "(:+ a b)" the
        // node carries the + test, with a on the left and b on the right. A sub-term that cannot
        // be read stays null, and Matches and Build look at sub-terms only when both are there.
        if (pos < m_line.size() && m_line[pos] == '(') {
            const size_t start = pos;
            ++pos;
            std::unique_ptr<PatternNode> node = Leaf(pattern);
            if (!node) {
                pos = start;
                return nullptr;
            }
            SkipBlanks();
            node->left = Term(pattern);
            SkipBlanks();
            node->right = Term(pattern);
            // The closing character is skipped without being looked at.
            if (pos < m_line.size()) ++pos;
            return node;
        }
        return Leaf(pattern);
    }

private:
    std::unique_ptr<PatternNode> Leaf(bool pattern)
    {
        if (pos >= m_line.size()) return nullptr;
        const char c = m_line[pos];
        auto node = std::make_unique<PatternNode>();
        if (c == ':') {
            ++pos;
            FlagList(*node);
        } else if (c >= 'a' && c <= 'z') {
            ++pos;
            node->letter = c;
            if (pos < m_line.size() && m_line[pos] == ':') {
                ++pos;
                FlagList(*node);
            }
            // A pattern letter names what it matches, while a replacement letter refers back to
            // that name, so the pattern must be parsed first and with the same parser.
            if (pattern)
                EnterPatternLetter(*node);
            else
                BindReplacementLetter(*node);
        } else {
            return nullptr;
        }
        SkipBlanks();
        // Build would get no node from such a term. A letter the pattern never bound passes only
        // if one of its flags can make a node.
        if (!pattern && !node->variable && !MakesNode(*node)) replacementValid = false;
        return node;
    }

    // Reads flags separated by commas, where a leading ! asks for the test to fail: ":op,!null"
    // adds op expected true and null expected false. A word ends at a comma, a blank or a closing
    // bracket, and a word missing from the map adds no test.
    void FlagList(PatternNode& node)
    {
        for (;;) {
            bool expected = true;
            if (pos < m_line.size() && m_line[pos] == '!') {
                expected = false;
                ++pos;
            }
            const size_t start = pos;
            while (pos < m_line.size() && m_line[pos] != ',' && !IsBlank(m_line[pos]) && m_line[pos] != ')') ++pos;
            const std::string word = Win::ToLowerAscii(std::string_view(m_line).substr(start, pos - start));
            auto it = m_keywords.find(word);
            if (it != m_keywords.end()) {
                PatternNode::Test test;
                test.flag = it->second;
                test.expected = expected;
                node.flags.push_back(std::move(test));
            }
            if (pos < m_line.size() && m_line[pos] == ',') {
                ++pos;
                continue;
            }
            break;
        }
        SkipBlanks();
    }

    // In "(:+ a a)" the first a gets the storing test and the second the checking one. This works
    // because Matches visits terms in the order they were parsed, node before left before right,
    // so the store is filled before it is checked. Each further repeat adds its own pair.
    void EnterPatternLetter(PatternNode& node)
    {
        PatternNode*& first = m_letters[node.letter - 'a'];
        if (!first) {
            first = &node;
            return;
        }
        // A repeated letter: the first occurrence stores what it matched and
        // this one checks against it.
        auto store = std::make_unique<TransformFlag_StoreMatch>();
        // The check keeps a plain pointer to the store. Moving the owning pointers into the tests
        // leaves both objects where they are, and the pattern owns both, so the link holds as long
        // as the rule lives.
        auto check = std::make_unique<TransformFlag_CheckMatch>(store.get());
        PatternNode::Test checkTest;
        checkTest.flag = check.get();
        checkTest.owned = std::move(check);
        node.flags.push_back(std::move(checkTest));
        PatternNode::Test storeTest;
        storeTest.flag = store.get();
        storeTest.owned = std::move(store);
        first->flags.push_back(std::move(storeTest));
    }

    void BindReplacementLetter(PatternNode& node)
    {
        const int slot = node.letter - 'a';
        // Building consumes the capture: a letter can be used once.
        if (m_usedInReplacement[slot]) replacementValid = false;
        m_usedInReplacement[slot] = true;
        // Stays null for a letter the pattern does not have. Otherwise it points into the pattern
        // tree, which must therefore live as long as the replacement.
        node.variable = m_letters[slot];
    }

    // Makes a node as a trial and frees it at once. Negated flags are skipped exactly as in Build,
    // so a term accepted here is one Build can make a node for.
    static bool MakesNode(const PatternNode& node)
    {
        for (const PatternNode::Test& t : node.flags) {
            if (!t.expected) continue;
            if (ShaderNode* made = t.flag->MakeNode()) {
                NodeBox::FreeNode(made);
                return true;
            }
        }
        return false;
    }

    const std::string& m_line;
    const std::map<std::string, const TransformNodeFlag*>& m_keywords;
    std::array<PatternNode*, 26> m_letters{};
    std::array<bool, 26> m_usedInReplacement{};
};

// Folds the top four bits back in and clears them, so the value stays below 2^28 and the next
// shift loses nothing. For h = 0x01234567 and c = 8 the sum is 0x12345678; its top digit 1 is
// folded in as 0x10, giving 0x02345668.
uint32_t HashStep(uint32_t h, uint32_t c)
{
    h = (h << 4) + c;
    if (const uint32_t top = h & 0xF0000000u) {
        h ^= top >> 24;
        h &= ~top;
    }
    return h;
}

// Numbers nodes parent first, then left, then right, so that a node's index is its position in the
// list. The index has 16 bits, which covers 65536 nodes.
void PreOrder(ShaderNode* node, std::vector<ShaderNode*>& nodes)
{
    if (!node) return;
    node->index = static_cast<uint16_t>(nodes.size());
    nodes.push_back(node);
    if (node->kind == NODE_OPERATION) {
        PreOrder(node->left, nodes);
        PreOrder(node->right, nodes);
    }
}

// Clears what an earlier match left in a pattern: a term this match does
// not reach (a sub-pattern below a leaf) must read as "nothing matched",
// not as a node that may have been freed since.
void ForgetMatches(PatternNode& term)
{
    term.capture = nullptr;
    for (const PatternNode::Test& t : term.flags)
        if (auto* store = dynamic_cast<const TransformFlag_StoreMatch*>(t.flag)) store->Forget();
    if (term.left) ForgetMatches(*term.left);
    if (term.right) ForgetMatches(*term.right);
}

} // namespace

// The graph is the entry's own copy, made in Compile, so it is freed with the entry.
CompiledShader::~CompiledShader()
{
    NodeBox::FreeTree(graph);
}

ShaderCompiler::ShaderCompiler() : m_pool(MemoryPoolObj("OldShaderNodePool", 0, 0, false))
{
    const KeywordFlags& k = Keywords();
    // Keys must be lower case, because FlagList lowers each word before looking it up.
    m_keywords = {
        {"+", &k.add},
        {"*", &k.mult},
        {"almostblack", &k.almostBlack},
        {"alphacombine", &k.alphaCombine},
        {"black", &k.black},
        {"colour", &k.colour},
        {"commutative", &k.commutative},
        {"constant", &k.constant},
        {"diffuse", &k.diffuse},
        {"light", &k.light},
        {"null", &k.null},
        {"op", &k.op},
        {"selecta", &k.selectA},
        {"selectb", &k.selectB},
        {"specular", &k.specular},
        {"texture", &k.texture},
        {"texmatrix", &k.texMatrix},
        {"texgen", &k.texGen},
        {"white", &k.white},
    };
}

ShaderCompiler::~ShaderCompiler() = default;

// False means only that the file could not be opened; lines that do not parse are passed over
// without changing the result. The rules are added to those already loaded.
bool ShaderCompiler::LoadRules(const char* driverName)
{
    std::ifstream file(std::string("drivers/") + (driverName ? driverName : ""));
    if (!file) return false;
    std::stringstream text;
    text << file.rdbuf();
    LoadRulesText(text.str());
    return true;
}

void ShaderCompiler::LoadRulesText(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts: start then moves past the end and the loop
        // stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Text mode on the original platform drops the carriage return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::replace(line.begin(), line.end(), '\t', ' ');
        ParseLine(line);
        start = end + 1;
    }
}

// The first character decides the kind of line: a bracket or colon starts a rule, an O in either
// case a supported pattern, and other lines are ignored. Rules keep their order in the text, and
// Rewrite applies the first that matches, so earlier lines take precedence.
void ShaderCompiler::ParseLine(const std::string& line)
{
    if (line.empty()) return;
    const char first = line[0];
    if (first == '(' || first == ':') {
        TermParser parser(line, m_keywords);
        std::unique_ptr<PatternNode> pattern = parser.Term(true);
        if (!pattern) return;
        parser.SkipBlanks();
        std::unique_ptr<PatternNode> replacement = parser.Term(false);
        if (!replacement || !parser.replacementValid) return;
        auto rule = std::make_unique<ShaderRule>();
        // The replacement's letters point at nodes of the pattern, so the rule has to own both
        // trees together.
        rule->pattern = std::move(pattern);
        rule->replacement = std::move(replacement);
        rule->text = line;
        m_rules.push_back(std::move(rule));
    } else if (first == 'O' || first == 'o') {
        if (line.size() < 8) return;
        TermParser parser(line, m_keywords);
        // The first eight characters are skipped, and only the first of them has been looked at. A
        // line of exactly eight leaves no term, so nothing is added.
        parser.pos = 8;
        parser.SkipBlanks();
        if (std::unique_ptr<PatternNode> pattern = parser.Term(true)) m_supported.push_back(std::move(pattern));
    }
}

// The node may be null, as an operation's missing child is passed on to the tests. Children are
// compared left with left and right with right, never swapped. On a leaf the sub-terms are not
// visited, so the tests on the term alone decide. A failed match can leave captures behind in the
// sub-terms, which is why callers run ForgetMatches first.
bool ShaderCompiler::Matches(PatternNode& term, ShaderNode* node)
{
    for (const PatternNode::Test& t : term.flags)
        if (t.flag->Test(node) != t.expected) return false;
    if (node && node->kind == NODE_OPERATION && term.left && term.right) {
        if (!Matches(*term.left, node->left)) return false;
        if (!Matches(*term.right, node->right)) return false;
    }
    term.capture = node;
    return true;
}

ShaderNode* ShaderCompiler::Build(PatternNode& term, ShaderNode* parent)
{
    ShaderNode* node = nullptr;
    if (term.variable) {
        // Copied, because Rewrite frees the matched tree after building. With the rule "(:* a
        // :white) a" the result is a copy of the left child that a captured.
        node = NodeBox::CopyTree(term.variable->capture);
        term.variable->capture = nullptr;
    } else {
        for (const PatternNode::Test& t : term.flags) {
            if (!t.expected) continue;
            if (ShaderNode* made = t.flag->MakeNode()) {
                // When several flags make a node the last one wins, and the earlier one is freed
                // here.
                NodeBox::FreeTree(node);
                node = made;
            }
        }
    }
    if (!node) return nullptr;
    // Only the upward link is set; the caller must attach the node to the parent's child slot.
    node->parent = parent;
    if (term.left && term.right) {
        for (int i = 0; i < 2; ++i) {
            PatternNode& sub = i == 0 ? *term.left : *term.right;
            // A copied subtree's own child gives way to the built one.
            NodeBox::FreeTree(node->Child(i));
            if (ShaderNode* child = Build(sub, node)) NodeBox::Attach(node, child, i);
        }
    }
    return node;
}

// Works from the bottom up: children are rewritten before the rules are tried on the node itself.
// After a replacement the loop starts over on the new node, until no rule matches. The returned
// node may differ from the one passed in, which has then been freed.
ShaderNode* ShaderCompiler::Rewrite(ShaderNode* node, bool& changed, int& budget)
{
    if (!node) return nullptr;
    bool repeat = false;
    do {
        repeat = false;
        if (node->kind == NODE_OPERATION) {
            for (int i = 0; i < 2; ++i) {
                ShaderNode* child = node->Child(i);
                if (!child) continue;
                // The child reports through repeat, so replacing a direct child sends this node
                // round once more. The budget is shared by the whole tree, not given afresh to
                // each node.
                ShaderNode* replaced = Rewrite(child, repeat, budget);
                if (replaced != child && replaced) NodeBox::Attach(node, replaced, i);
            }
        }
        for (const std::unique_ptr<ShaderRule>& rule : m_rules) {
            ForgetMatches(*rule->pattern);
            if (!Matches(*rule->pattern, node)) continue;
            if (--budget < 0) {
                dbTracef("VANTIX - Shader rules keep rewriting; stopped at rule '%s'", rule->text.c_str());
                return node;
            }
            changed = true;
            repeat = true;
            ShaderNode* parent = node->parent;
            // Building has to come before freeing, since the captures point into the old tree. The
            // parent was read above for the same reason.
            ShaderNode* replacement = Build(*rule->replacement, parent);
            // Unlinks the old node from its parent on the way.
            NodeBox::FreeTree(node);
            node = replacement;
            break;
        }
    } while (repeat && node);
    return node;
}

// Takes over the tree it is given: the root may be freed and replaced, so the caller must go on
// with the result only.
ShaderNode* ShaderCompiler::ApplyRules(ShaderNode* root)
{
    bool changed = false;
    int budget = kRewriteBudget;
    ShaderNode* result = Rewrite(root, changed, budget);
    if (result) result->parent = nullptr;
    return result;
}

bool ShaderCompiler::MatchesSupported(ShaderNode* node)
{
    for (const std::unique_ptr<PatternNode>& pattern : m_supported) {
        ForgetMatches(*pattern);
        if (Matches(*pattern, node)) return true;
    }
    return false;
}

// Feeds the left side's value into the right side, then adds the operation. Leaf keys 3 and 5 give
// 0x3, then 0x35, then 0x350 plus the operation's code. A missing child resets the value to 0, so
// different graphs can share a hash; Compile settles that with Equal.
uint32_t ShaderCompiler::Hash(uint32_t h, const ShaderNode* node)
{
    if (!node) return 0;
    if (node->kind != NODE_OPERATION) return HashStep(h, LeafKey(node));
    return HashStep(Hash(Hash(h, node->left), node->right), static_cast<uint8_t>(node->operation));
}

bool ShaderCompiler::Equal(const ShaderNode* a, const ShaderNode* b)
{
    if (!a || !b) return a == b;
    if (a->kind != b->kind) return false;
    if (a->kind == NODE_OPERATION)
        return a->operation == b->operation && Equal(a->left, b->left) && Equal(a->right, b->right);
    // Leaves count as equal on kind and key alone, so graphs that differ in other leaf data share
    // one compiled result.
    return LeafKey(a) == LeafKey(b);
}

// Climbs from the leftmost node towards the root for as long as the part below fits one pass or
// matches a supported pattern. If the root is reached, one pass does it all. Otherwise the node
// that failed is split into its two sides, so at most two passes come out, and none if the
// starting leaf itself fails.
void ShaderCompiler::BuildPasses(ShaderNode* root, const std::vector<ShaderNode*>& nodes,
                                 std::vector<PassRecord>& passes)
{
    if (!root) return;
    ShaderNode* node = root;
    while (node->kind == NODE_OPERATION && node->left) node = node->left;

    for (;;) {
        PassRecord pass;
        if (FitsOnePass(pass, node, nodes) || MatchesSupported(node)) {
            if (node->parent && node != root) {
                node = node->parent;
                continue;
            }
            passes.push_back(pass);
            return;
        }
        if (node->kind != NODE_OPERATION) return;

        PassRecord a;
        PassRecord b;
        FitsOnePass(a, node->left, nodes);
        if (FitsOnePass(b, node->right, nodes) || MatchesSupported(node->right)) {
            // Adding and multiplying give the same result in either order, so the right side can
            // be drawn first. If ADD(MULT(x, y), z) does not fit but z does, z goes first with
            // blend 0 and the MULT part follows with blend 2. The swap comes before the blend
            // values are set, as those belong to the drawing order.
            if (node->operation == OP_ADD || node->operation == OP_MULT) std::swap(a, b);
            a.blend = 0;
            if (node->operation == OP_ADD)
                b.blend = 2;
            else if (node->operation == OP_MULT)
                b.blend = 1;
            else
                dbFatalf("Unable to decypher blend mode for this operation. pNode->opType=%d", node->operation);
            passes.push_back(a);
            passes.push_back(b);
        } else {
            a.blend = 0;
            passes.push_back(a);
        }
        return;
    }
}

void ShaderCompiler::Compile(ShaderNode* root, CompileResult& result)
{
    const uint32_t hash = Hash(0, root);
    const CompiledShader* found = nullptr;
    // Several graphs can share a hash, so each candidate is compared in full.
    for (auto [it, end] = m_cache.equal_range(hash); it != end; ++it) {
        if (Equal(it->second->graph, root)) {
            found = it->second.get();
            break;
        }
    }

    result.nodes.clear();
    // Filled on a cache hit too: the cached entry holds only its own copy of the graph, while the
    // caller needs the list of its own nodes.
    PreOrder(root, result.nodes);
    if (found) {
        result.compiled = found;
        return;
    }

    auto compiled = std::make_unique<CompiledShader>();
    compiled->graph = NodeBox::CopyTree(root);
    NodeBox::Number(compiled->graph);
    // The rules work on a second copy. The cached graph must keep its form from before rewriting,
    // because later lookups compare incoming graphs with it.
    ShaderNode* rewritten = ApplyRules(NodeBox::CopyTree(compiled->graph));
    BuildPasses(rewritten, result.nodes, compiled->passes);
    NodeBox::FreeTree(rewritten);
    // Taken before the move empties the local pointer. The cache owns the object from then on, so
    // the caller must not free it.
    result.compiled = compiled.get();
    m_cache.emplace(hash, std::move(compiled));
}

} // namespace vx
