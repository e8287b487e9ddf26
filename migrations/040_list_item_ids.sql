-- A stable id per list item (step, implant, case-cart entry), shared by every
-- device of the account: the item's cloud row is "<procedure>__<surgeon>__<uid>",
-- so two devices that change different items of one list both keep their
-- change. Items from before it have none until a pull gives them their cloud
-- row's; a list holding such an item is pushed whole, as before.
ALTER TABLE procedure_steps ADD COLUMN uid TEXT;
ALTER TABLE implants ADD COLUMN uid TEXT;
ALTER TABLE procedure_instruments ADD COLUMN uid TEXT;
