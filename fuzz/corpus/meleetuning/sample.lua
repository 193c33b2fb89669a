-- How the hand-to-hand fights of the sample mod look: the length of each
-- exchange (seconds), how far apart the two stand (metres), a short random
-- pause between exchanges and how much a run of won exchanges or the
-- simulation's damage tilts the next one (percent). Visual only.
synced_values = {
	num_actions = 1,
	Melee_Attack_Duration = 0.9,
	Melee_Mid_Hit_1_Duration = 0.9,
	Melee_Mid_Blocked_1_Duration = 0.9,
	Melee_High_Hit_1_Duration = 1.0,
	Melee_High_Blocked_1_Duration = 1.0,
	Entity_Distance_Small_Attacker_Versus_Small_Defender = 1.0,
	Entity_Distance_Small_Attacker_Versus_Medium_Defender = 1.2,
	Entity_Distance_Small_Attacker_Versus_Large_Defender = 1.6,
	Entity_Distance_Medium_Attacker_Versus_Small_Defender = 1.2,
	Entity_Distance_Medium_Attacker_Versus_Medium_Defender = 1.4,
	Entity_Distance_Medium_Attacker_Versus_Large_Defender = 1.8,
	Entity_Distance_Large_Attacker_Versus_Small_Defender = 1.6,
	Entity_Distance_Large_Attacker_Versus_Medium_Defender = 1.8,
	Entity_Distance_Large_Attacker_Versus_Large_Defender = 2.2,
	min_random_delay = 0.0,
	max_random_delay = 0.25,
	subsequent_attacker_modifier = 5,
	max_winning_modifier = 10,
}
