#pragma once
// The base of a device's shader compiler. A shader is a tree of nodes; the
// compiler rewrites a copy of it with the device's rules until no rule
// applies, splits the result into at most two blended passes at the first
// operation the device cannot do in one pass, and caches every result by a
// hash of the tree, so a tree seen before costs one hash, one lookup and the
// node-list fill.
//
// Rule files ("drivers/<driver name>", relative to the working folder) hold
// one item per line; other lines are comments:
//   (pattern) (replacement)   a rule; a line starting with '(' or ':'
//   O<7 more chars> pattern   a pattern the device draws in one pass
// A term is a group "(node left right)" or a leaf: a letter a-z and/or ':'
// with a comma-separated keyword list, each keyword optionally negated with
// '!'. A letter repeated in a pattern must match equal nodes; a letter in a
// replacement stands for the subtree its pattern term captured.
// Example: "(:+ a:texture b:colour) (:* a b)" turns an add into a mult.
//
// Rules must be written so that rewriting ends; a rule set that keeps
// rewriting is cut off after a fixed number of rewrites, with a trace.
//
// Main thread only: matching state lives in the pattern terms.
#include "Cross/Vantix/Common/vxRecords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class MemoryPool;

namespace vx {

class TransformNodeFlag;

// One compiled pass: blend 0 drawn unchanged (the first pass), 1 multiplied
// onto the frame, 2 added onto it; the rest belongs to the device.
struct PassRecord {
    int32_t blend = 0;
    uint8_t deviceData[44] = {};
};

struct CompiledShader {
    CompiledShader() = default;
    ~CompiledShader();
    CompiledShader(const CompiledShader&) = delete;
    CompiledShader& operator=(const CompiledShader&) = delete;

    ShaderNode* graph = nullptr; // a private, numbered copy of the source tree
    std::vector<PassRecord> passes;
};

struct CompileResult {
    const CompiledShader* compiled = nullptr; // owned by the compiler's cache
    // The caller's nodes in pre-order; a node's position is written into its
    // index field, and the compiled copy carries the same indices.
    std::vector<ShaderNode*> nodes;
};

struct PatternNode {
    struct Test {
        const TransformNodeFlag* flag = nullptr;
        bool expected = true;
        std::unique_ptr<TransformNodeFlag> owned; // set for the match pair flags
    };

    std::vector<Test> flags;
    std::unique_ptr<PatternNode> left;
    std::unique_ptr<PatternNode> right;
    ShaderNode* capture = nullptr;   // the node the last successful match took
    PatternNode* variable = nullptr; // replacement terms: the pattern term of the same letter
    char letter = ':';
};

struct ShaderRule {
    std::unique_ptr<PatternNode> pattern;
    std::unique_ptr<PatternNode> replacement;
    std::string text;
};

class ShaderCompiler {
public:
    ShaderCompiler();
    virtual ~ShaderCompiler();
    ShaderCompiler(const ShaderCompiler&) = delete;
    ShaderCompiler& operator=(const ShaderCompiler&) = delete;

    // Device-defined.
    virtual void Reset() = 0;
    // A byte that tells leaves apart for the cache.
    virtual uint8_t LeafKey(const ShaderNode* node) = 0;
    // True when the subtree under node draws in one pass; then fills pass.
    virtual bool FitsOnePass(PassRecord& pass, const ShaderNode* node, const std::vector<ShaderNode*>& nodes) = 0;

    // Reads "drivers/<driverName>"; a missing file leaves no rules (not an
    // error). Returns whether the file was read.
    bool LoadRules(const char* driverName);
    // The same from text already in memory (each call appends).
    void LoadRulesText(const std::string& text);

    void Compile(ShaderNode* root, CompileResult& result);

    // Rewrites the tree with the rules until none applies and returns the
    // new root; replaced nodes go back to the node boxes.
    ShaderNode* ApplyRules(ShaderNode* root);

    size_t GetRuleCount() const { return m_rules.size(); }
    const std::string& GetRuleText(size_t i) const { return m_rules[i]->text; }
    size_t GetSupportedPatternCount() const { return m_supported.size(); }
    size_t GetCacheSize() const { return m_cache.size(); }

private:
    void ParseLine(const std::string& line);
    bool Matches(PatternNode& term, ShaderNode* node);
    ShaderNode* Build(PatternNode& term, ShaderNode* parent);
    ShaderNode* Rewrite(ShaderNode* node, bool& changed, int& budget);
    bool MatchesSupported(ShaderNode* node);
    uint32_t Hash(uint32_t h, const ShaderNode* node);
    bool Equal(const ShaderNode* a, const ShaderNode* b);
    void BuildPasses(ShaderNode* root, const std::vector<ShaderNode*>& nodes, std::vector<PassRecord>& passes);

    MemoryPool* m_pool; // "OldShaderNodePool"; the memory library keeps it
    std::multimap<uint32_t, std::unique_ptr<CompiledShader>> m_cache;
    std::vector<std::unique_ptr<ShaderRule>> m_rules;
    std::vector<std::unique_ptr<PatternNode>> m_supported;
    std::map<std::string, const TransformNodeFlag*> m_keywords; // flags are program-wide constants
};

} // namespace vx
