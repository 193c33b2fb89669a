#pragma once
// The blueprint manager: an object without state whose existence marks that
// the mod's blueprints may be used (the step "Blueprint Manager").
class BlueprintManager {
public:
    static void Create();
    static void Destroy();
    static BlueprintManager* Instance();
};
