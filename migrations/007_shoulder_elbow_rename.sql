-- The shoulder specialty covers the elbow too.
UPDATE subspecialties SET name = 'Shoulder & Elbow' WHERE id = 'shoulder' AND name = 'Shoulder';
