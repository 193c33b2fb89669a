#pragma once
// The main front-end scene: the animated 3D background of the main and
// campaign menus, with the model of the current profile's race standing in
// front of it in the colours of the profile's army.
//
// Main thread only.

// Brings the current player profile's choice of race and army up to date
// with what the front end shows. In the profile's "player_preferences"
// table a missing "race" becomes the default race (the first race named
// "veylin_race", else the last race of the game rules) and a missing
// "force_name" the race's army "QEL'AR", else its first one (a race without
// any army is logged and keeps no force name). Values present are kept. With
// no profile, or no game rules to take a default race from, nothing is
// written, so a later call can still fill them in.
void UpdateFrontEndSceneRace();
