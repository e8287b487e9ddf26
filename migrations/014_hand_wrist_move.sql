-- Carpal and hand fractures belong to the hand and wrist specialty, without a
-- body-part group there.
UPDATE procedures SET subspecialty_id = 'hand', body_part = '' WHERE id = 'scaphoid_trauma';
UPDATE procedures SET subspecialty_id = 'hand', body_part = '' WHERE id = 'perilunate_disl';
UPDATE procedures SET subspecialty_id = 'hand', body_part = '' WHERE id = 'hamate_orif';
UPDATE procedures SET subspecialty_id = 'hand', body_part = '' WHERE id = 'metacarpal_orif';
UPDATE procedures SET subspecialty_id = 'hand', body_part = '' WHERE id = 'metacarpal_imscrew';
UPDATE procedures SET subspecialty_id = 'hand', body_part = '' WHERE id = 'bennett_fracture';
UPDATE procedures SET subspecialty_id = 'hand', body_part = '' WHERE id = 'phalangeal_orif';
UPDATE procedures SET subspecialty_id = 'hand', body_part = '' WHERE id = 'mallet_fracture';
