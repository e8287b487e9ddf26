-- Body-region groups within a specialty, and the trauma catalogue grouped by
-- body part. The data statements change only a vault carried over from an
-- earlier library that already holds the trauma specialty; elsewhere the
-- updates match nothing and the inserts stop at the specialty reference.

ALTER TABLE procedures ADD COLUMN body_part TEXT DEFAULT '';

UPDATE procedures SET body_part = 'Femoral Shaft' WHERE id = 'femoral_imn';
UPDATE procedures SET body_part = 'Tibial Shaft' WHERE id = 'tibia_imn';
UPDATE procedures SET body_part = 'Malleoli' WHERE id = 'ankle_orif';
UPDATE procedures SET body_part = 'Proximal Femur' WHERE id = 'hip_dhs';

-- Clavicle & Scapula
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('clavicle_orif', 'trauma', 'Clavicle & Scapula', 'Clavicle ORIF', '["23515"]', 100);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('scapula_orif', 'trauma', 'Clavicle & Scapula', 'Scapula Fracture ORIF', '["23585"]', 101);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('sc_joint_orif', 'trauma', 'Clavicle & Scapula', 'Sternoclavicular Joint ORIF', '["23532"]', 102);

-- Proximal Humerus
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('prox_humerus', 'trauma', 'Proximal Humerus', 'Proximal Humerus ORIF (PHILOS Plate)', '["23615"]', 110);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('prox_hum_imn', 'trauma', 'Proximal Humerus', 'Proximal Humerus Intramedullary Nail', '["23615"]', 111);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('prox_hum_hemi', 'trauma', 'Proximal Humerus', 'Proximal Humerus Hemiarthroplasty', '["23616"]', 112);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('prox_hum_rsa', 'trauma', 'Proximal Humerus', 'Reverse Shoulder Arthroplasty for Fracture', '["23472"]', 113);

-- Humeral Shaft
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('hum_shaft_plate', 'trauma', 'Humeral Shaft', 'Humeral Shaft ORIF (Plate)', '["24515"]', 120);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('hum_shaft_imn', 'trauma', 'Humeral Shaft', 'Humeral Shaft Intramedullary Nail', '["24516"]', 121);

-- Distal Humerus
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('distal_hum_orif', 'trauma', 'Distal Humerus', 'Distal Humerus ORIF', '["24546"]', 130);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('distal_hum_tea', 'trauma', 'Distal Humerus', 'Total Elbow Arthroplasty for Distal Humerus Fracture', '["24363"]', 131);

-- Proximal Forearm
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('radial_head_orif', 'trauma', 'Proximal Forearm', 'Radial Head ORIF', '["24665"]', 140);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('olecranon_orif', 'trauma', 'Proximal Forearm', 'Olecranon ORIF', '["24685"]', 141);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('coronoid_orif', 'trauma', 'Proximal Forearm', 'Coronoid Fracture ORIF', '["24586"]', 142);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('monteggia', 'trauma', 'Proximal Forearm', 'Monteggia Fracture-Dislocation ORIF', '["24635"]', 143);

-- Forearm Shaft
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('both_bone_forearm', 'trauma', 'Forearm Shaft', 'Both-Bone Forearm ORIF', '["25575"]', 150);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('galeazzi', 'trauma', 'Forearm Shaft', 'Galeazzi Fracture-Dislocation ORIF', '["25525"]', 151);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('nightstick', 'trauma', 'Forearm Shaft', 'Isolated Ulnar Shaft (Nightstick) ORIF', '["25545"]', 152);

-- Distal Forearm
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('distal_radius', 'trauma', 'Distal Forearm', 'Distal Radius ORIF (Volar Plate)', '["25607"]', 160);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('distal_rad_bridge', 'trauma', 'Distal Forearm', 'Distal Radius Dorsal Bridge Plate', '["25609"]', 161);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('distal_ulna_orif', 'trauma', 'Distal Forearm', 'Distal Ulna ORIF', '["25652"]', 162);

-- Carpal Bones
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('scaphoid_trauma', 'trauma', 'Carpal Bones', 'Scaphoid Fracture Fixation', '["25628"]', 170);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('perilunate_disl', 'trauma', 'Carpal Bones', 'Perilunate Dislocation ORIF', '["25695"]', 171);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('hamate_orif', 'trauma', 'Carpal Bones', 'Hamate Fracture ORIF', '["25645"]', 172);

-- Hand
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('metacarpal_orif', 'trauma', 'Hand', 'Metacarpal Fracture ORIF', '["26615"]', 180);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('metacarpal_imscrew', 'trauma', 'Hand', 'Metacarpal Intramedullary Screw', '["26608"]', 181);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('bennett_fracture', 'trauma', 'Hand', 'Bennett Fracture Fixation', '["26665"]', 182);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('phalangeal_orif', 'trauma', 'Hand', 'Phalangeal Fracture ORIF', '["26735"]', 183);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('mallet_fracture', 'trauma', 'Hand', 'Mallet Fracture Fixation', '["26756"]', 184);

-- Pelvic Ring
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('pubic_symph_plate', 'trauma', 'Pelvic Ring', 'Pubic Symphysis Plating', '["27217"]', 190);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('si_screw', 'trauma', 'Pelvic Ring', 'Sacroiliac Screw Fixation', '["27216"]', 191);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('pelvis_exfix', 'trauma', 'Pelvic Ring', 'Pelvic External Fixation', '["20690"]', 192);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('iliac_wing_orif', 'trauma', 'Pelvic Ring', 'Iliac Wing ORIF', '["27215"]', 193);

-- Acetabulum
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('acetab_post_wall', 'trauma', 'Acetabulum', 'Acetabulum Posterior Wall ORIF', '["27226"]', 200);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('acetab_ant_col', 'trauma', 'Acetabulum', 'Acetabulum Anterior Column ORIF', '["27227"]', 201);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('acetab_both_col', 'trauma', 'Acetabulum', 'Acetabulum Both-Column ORIF', '["27228"]', 202);

-- Proximal Femur
UPDATE procedures SET body_part = 'Proximal Femur' WHERE id = 'hip_dhs';
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('tfna', 'trauma', 'Proximal Femur', 'Intertrochanteric Femur Cephalomedullary Nail (TFNA)', '["27245"]', 210);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('hemi_hip', 'trauma', 'Proximal Femur', 'Hip Hemiarthroplasty for Femoral Neck Fracture', '["27236"]', 211);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('fem_neck_screws', 'trauma', 'Proximal Femur', 'Femoral Neck Cannulated Screws', '["27235"]', 212);

-- Femoral Shaft
UPDATE procedures SET body_part = 'Femoral Shaft' WHERE id = 'femoral_imn';
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('subtroch_imn', 'trauma', 'Femoral Shaft', 'Subtrochanteric Femur Intramedullary Nail', '["27245"]', 221);

-- Distal Femur
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('distal_femur_orif', 'trauma', 'Distal Femur', 'Distal Femur ORIF (Lateral Locking Plate)', '["27514"]', 230);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('distal_fem_retro', 'trauma', 'Distal Femur', 'Distal Femur Retrograde Nail', '["27506"]', 231);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('distal_fem_medial', 'trauma', 'Distal Femur', 'Distal Femur Medial Plate', '["27514"]', 232);

-- Patella
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('patella_tbw', 'trauma', 'Patella', 'Patella ORIF (Tension Band Wiring)', '["27524"]', 240);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('patella_plate', 'trauma', 'Patella', 'Patella ORIF (Plate)', '["27524"]', 241);

-- Proximal Tibia
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('tibial_plateau', 'trauma', 'Proximal Tibia', 'Tibial Plateau ORIF', '["27535"]', 250);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('tib_plat_bicond', 'trauma', 'Proximal Tibia', 'Bicondylar Tibial Plateau ORIF', '["27536"]', 251);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('tib_plat_exfix', 'trauma', 'Proximal Tibia', 'Tibial Plateau Spanning External Fixation', '["20690"]', 252);

-- Tibial Shaft
UPDATE procedures SET body_part = 'Tibial Shaft' WHERE id = 'tibia_imn';
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('tibia_shaft_plate', 'trauma', 'Tibial Shaft', 'Tibial Shaft ORIF (Plate)', '["27758"]', 261);

-- Distal Tibia
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('pilon', 'trauma', 'Distal Tibia', 'Tibial Pilon ORIF', '["27827"]', 270);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('pilon_staged', 'trauma', 'Distal Tibia', 'Staged Pilon (External Fixation, then ORIF)', '["27828"]', 271);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('distal_tib_plate', 'trauma', 'Distal Tibia', 'Distal Tibia Extra-articular Plating', '["27758"]', 272);

-- Malleoli
UPDATE procedures SET body_part = 'Malleoli' WHERE id = 'ankle_orif';
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('post_mall_orif', 'trauma', 'Malleoli', 'Posterior Malleolus ORIF', '["27769"]', 281);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('syndesmosis_repair', 'trauma', 'Malleoli', 'Syndesmosis Fixation', '["27829"]', 282);

-- Foot
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('talus_orif', 'trauma', 'Foot', 'Talus Fracture ORIF', '["28445"]', 290);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('calcaneus', 'trauma', 'Foot', 'Calcaneus Fracture ORIF', '["28415"]', 291);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('lisfranc_orif', 'trauma', 'Foot', 'Lisfranc Injury ORIF', '["28615"]', 292);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('jones_fracture', 'trauma', 'Foot', '5th Metatarsal — Jones Fracture Screw', '["28476"]', 293);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('metatarsal_orif', 'trauma', 'Foot', 'Metatarsal Fracture ORIF', '["28485"]', 294);
INSERT OR IGNORE INTO procedures (id, subspecialty_id, body_part, name, cpt_codes, sort_order) VALUES ('external_fix', 'trauma', 'Foot', 'External Fixation — Spanning', '["20690"]', 295);
