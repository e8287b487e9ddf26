/** The stored-value encryption the repositories use, in one place. */
export {
  encryptValue,
  decryptValue,
  encryptFields,
  decryptFields,
  decryptRows,
  encryptSettingValue,
  isSecretSettingKey,
  isDecryptPlaceholder,
  SHARED_ENC_FIELDS,
  OVERRIDE_ENC_FIELDS,
  STEP_ENC_FIELDS,
  IMPLANT_ENC_FIELDS,
  NOTE_PAGE_ENC_FIELDS,
  SETTING_ENC_KEYS,
} from '../crypto';
