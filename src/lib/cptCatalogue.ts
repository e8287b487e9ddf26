/**
 * The built-in CPT reference of the built-in procedure list: procedure id -> its codes, in a fixed order.
 *
 * The descriptors are this application's own plain summaries, not the licensed code texts. A parenthesised
 * part of a descriptor is a common name of the operation: the name matching in ./cpt reads those parts (and
 * only those), so parentheses here are for names a user would type, never for asides.
 */
import type { CptCode } from '../db';

type Rows = ReadonlyArray<readonly [code: string, name: string]>;

const CATALOGUE: ReadonlyArray<readonly [key: string, rows: Rows]> = [
  // Arthroplasty
  ['tka', [
    ['27447', 'Knee replacement of both femoral and tibial surfaces, patella resurfaced or not (total knee arthroplasty)'],
    ['27486', 'Revision of a knee replacement, one component (knee revision, single component)'],
    ['27487', 'Revision of a knee replacement, femoral and whole tibial component, allograft when used'],
  ]],
  ['tha', [
    ['27130', 'Hip replacement of the acetabulum and the proximal femur, graft when used (total hip arthroplasty)'],
    ['27132', 'Conversion of earlier hip surgery to a hip replacement (conversion total hip arthroplasty)'],
    ['27134', 'Revision of a hip replacement, both components, graft when used'],
  ]],
  ['uka', [
    ['27446', 'Knee replacement of the medial or the lateral compartment (unicompartmental knee arthroplasty)'],
  ]],
  ['revision_tka', [
    ['27487', 'Revision of a knee replacement, femoral and entire tibial component (revision total knee arthroplasty)'],
    ['27486', 'Revision of a knee replacement, one component, such as a tibial insert (polyethylene exchange)'],
    ['27488', 'Removal of a knee prosthesis with or without a spacer'],
  ]],
  ['revision_tha', [
    ['27134', 'Revision of a hip replacement, acetabular and femoral components (revision total hip arthroplasty)'],
    ['27137', 'Revision of a hip replacement, acetabular component only'],
    ['27138', 'Revision of a hip replacement, femoral component only'],
    ['27091', 'Removal of a hip prosthesis, complicated, with or without a spacer (explant of infected hip)'],
  ]],
  ['patello', [
    ['27438', 'Arthroplasty of the patella with a prosthesis (patellofemoral arthroplasty)'],
    ['27437', 'Arthroplasty of the patella without a prosthesis'],
  ]],
  ['hip_resurfacing', [
    ['27130', 'Hip replacement of both joint surfaces, reported for a resurfacing'],
  ]],
  ['dual_mobility', [
    ['27130', 'Hip replacement of the acetabulum and femur with a two-bearing cup (dual mobility total hip)'],
    ['27134', 'Revision of both hip components to a two-bearing cup for instability'],
  ]],
  // Spine
  ['tlif', [
    ['22633', 'Lumbar fusion, posterior interbody and posterolateral, one interspace (transforaminal lumbar interbody fusion)'],
    ['22634', 'Lumbar fusion, posterior interbody and posterolateral, each further interspace'],
    ['22853', 'Insertion of an interbody cage or device at one interspace'],
  ]],
  ['acdf', [
    ['22551', 'Anterior cervical fusion with discectomy and decompression, one interspace below C2 (anterior cervical discectomy and fusion)'],
    ['22552', 'Anterior cervical fusion with discectomy, each further interspace below C2'],
    ['22845', 'Anterior spinal instrumentation over two to three vertebral segments (anterior cervical plate)'],
  ]],
  ['laminectomy', [
    ['63047', 'Lumbar laminectomy with facetectomy and foraminotomy, one segment (lumbar decompression)'],
    ['63048', 'Laminectomy with facetectomy and foraminotomy, each further segment'],
    ['63005', 'Lumbar laminectomy without facetectomy or discectomy, one or two segments'],
  ]],
  ['microdiscectomy', [
    ['63030', 'Lumbar hemilaminotomy with nerve root decompression and disc excision, one interspace (lumbar microdiscectomy)'],
    ['63035', 'Hemilaminotomy with disc excision, each further interspace'],
  ]],
  ['plif', [
    ['22630', 'Lumbar interbody fusion through a posterior approach, one interspace (posterior lumbar interbody fusion)'],
    ['22632', 'Lumbar interbody fusion through a posterior approach, each further interspace'],
    ['22853', 'Insertion of an interbody cage at one interspace'],
  ]],
  ['alif', [
    ['22558', 'Lumbar interbody fusion through an anterior approach, one interspace (anterior lumbar interbody fusion)'],
    ['22585', 'Anterior interbody fusion, each further interspace'],
    ['22853', 'Insertion of an interbody device at one interspace through the anterior approach'],
  ]],
  ['xlif', [
    ['22558', 'Lumbar interbody fusion through a lateral transpsoas approach, one interspace (lateral lumbar interbody fusion)'],
    ['22585', 'Lateral interbody fusion, each further interspace'],
  ]],
  ['pedicle_screws', [
    ['22840', 'Posterior instrumentation fixed at the ends of the construct only, such as one-level pedicle screws and rods'],
    ['22842', 'Posterior segmental instrumentation over three to six vertebral segments (pedicle screw fixation)'],
    ['22843', 'Posterior segmental instrumentation over seven to twelve vertebral segments'],
  ]],
  ['cervical_lami', [
    ['63045', 'Cervical laminectomy with facetectomy and foraminotomy, one segment (posterior cervical decompression)'],
    ['63048', 'Laminectomy with facetectomy and foraminotomy, each further segment'],
    ['63050', 'Cervical laminoplasty over two or more segments (open-door laminoplasty)'],
  ]],
  ['kyphoplasty', [
    ['22513', 'Percutaneous vertebral augmentation with cavity creation, one thoracic body (balloon kyphoplasty)'],
    ['22514', 'Percutaneous vertebral augmentation with cavity creation, one lumbar body'],
    ['22515', 'Percutaneous vertebral augmentation, each further thoracic or lumbar body'],
  ]],
  ['sacroiliac_fusion', [
    ['27279', 'Percutaneous or minimally invasive fusion of the sacroiliac joint with a transfixing device (SI joint fusion)'],
    ['27280', 'Open fusion of the sacroiliac joint with graft and fixation'],
  ]],
  // Shoulder and elbow
  ['rsa', [
    ['23472', 'Shoulder replacement of the glenoid and the proximal humerus (reverse total shoulder arthroplasty)'],
  ]],
  ['tsa', [
    ['23472', 'Shoulder replacement of the glenoid and the proximal humerus (total shoulder arthroplasty)'],
  ]],
  ['hemi_shoulder', [
    ['23470', 'Shoulder replacement of the humeral head only (shoulder hemiarthroplasty)'],
  ]],
  ['bankart', [
    ['29806', 'Arthroscopic repair of the shoulder capsule and labrum for instability (arthroscopic Bankart repair)'],
    ['23455', 'Open repair of the shoulder capsule with labral repair (open Bankart repair)'],
  ]],
  ['latarjet', [
    ['23462', 'Shoulder stabilisation by transfer of the coracoid process to the glenoid (coracoid transfer)'],
  ]],
  ['rotator_cuff', [
    ['29827', 'Arthroscopic repair of the rotator cuff (arthroscopic rotator cuff repair)'],
    ['23412', 'Open repair of a chronic tear of the rotator cuff (open rotator cuff repair)'],
    ['23410', 'Open repair of an acute tear of the rotator cuff'],
  ]],
  ['slap', [
    ['29807', 'Arthroscopic repair of a superior labral tear, anterior to posterior (SLAP repair)'],
    ['29828', 'Arthroscopic tenodesis of the long head of biceps (biceps tenodesis)'],
  ]],
  ['ac_recon', [
    ['23550', 'Open treatment of an acromioclavicular dislocation (AC joint repair)'],
    ['23552', 'Open treatment of an acromioclavicular dislocation with a tendon or fascial graft (AC joint reconstruction)'],
  ]],
  ['subacromial', [
    ['29826', 'Arthroscopic decompression of the subacromial space with acromioplasty, added to another shoulder arthroscopy (subacromial decompression)'],
    ['23130', 'Open partial acromionectomy with release of the coracoacromial ligament (open acromioplasty)'],
  ]],
  ['tee', [
    ['24363', 'Elbow replacement of the distal humerus and proximal ulna (total elbow arthroplasty)'],
    ['24370', 'Revision of an elbow replacement, humeral or ulnar component'],
  ]],
  ['ucl_recon', [
    ['24346', 'Reconstruction of the medial collateral ligament of the elbow with a tendon graft (Tommy John surgery)'],
    ['24345', 'Repair of the medial collateral ligament of the elbow'],
  ]],
  ['tennis_elbow', [
    ['24357', 'Percutaneous tenotomy of the common extensor origin at the elbow'],
    ['24358', 'Open debridement of the common extensor origin at the elbow'],
    ['24359', 'Open debridement of the common extensor origin with tendon reattachment'],
  ]],
  // Sports medicine
  ['aclr', [
    ['29888', 'Knee arthroscopy assisting a repair or reconstruction of the anterior cruciate ligament (ACL reconstruction)'],
    ['27407', 'Open primary repair of a torn cruciate ligament of the knee'],
    ['27427', 'Extra-articular ligament reconstruction of the knee (lateral extra-articular tenodesis)'],
  ]],
  ['pclr', [
    ['29889', 'Knee arthroscopy assisting a repair or reconstruction of the posterior cruciate ligament (PCL reconstruction)'],
    ['27407', 'Open primary repair of a torn cruciate ligament of the knee'],
  ]],
  ['meniscus_rep', [
    ['29882', 'Arthroscopic repair of the medial or the lateral meniscus (meniscus repair)'],
    ['29883', 'Arthroscopic repair of both the medial and the lateral meniscus'],
  ]],
  ['meniscectomy', [
    ['29881', 'Knee arthroscopy with medial or lateral meniscectomy, chondroplasty when done (partial meniscectomy)'],
    ['29880', 'Knee arthroscopy with medial and lateral meniscectomy, chondroplasty when done'],
  ]],
  ['oats', [
    ['29866', 'Arthroscopic osteochondral autograft of the knee (osteochondral autograft transfer)'],
    ['29867', 'Arthroscopic osteochondral allograft of the knee'],
    ['27416', 'Open osteochondral autograft of the knee (mosaicplasty)'],
  ]],
  ['amic', [
    ['29879', 'Knee arthroscopy with abrasion arthroplasty or multiple drilling or microfracture (microfracture)'],
    ['27412', 'Implantation of autologous chondrocytes in the knee (cartilage cell implantation)'],
  ]],
  ['mpfl_recon', [
    ['27427', 'Extra-articular ligament reconstruction of the knee (medial patellofemoral ligament reconstruction)'],
    ['27420', 'Reconstruction for a dislocating patella'],
  ]],
  ['tto', [
    ['27418', 'Anterior tubercleplasty of the tibia (e.g., Fulkerson osteotomy)'],
    ['27420', 'Reconstruction for a dislocating patella with tubercle transfer (tibial tubercle transfer)'],
  ]],
  ['hip_arthro', [
    ['29914', 'Hip arthroscopy with femoroplasty for cam impingement (femoral osteoplasty)'],
    ['29915', 'Hip arthroscopy with acetabuloplasty for pincer impingement (acetabular rim trimming)'],
    ['29916', 'Hip arthroscopy with repair of the labrum (hip labral repair)'],
  ]],
  ['knee_arthro', [
    ['29870', 'Diagnostic knee arthroscopy, synovial biopsy when done (diagnostic knee arthroscopy)'],
    ['29877', 'Knee arthroscopy with debridement or shaving of articular cartilage (knee chondroplasty)'],
    ['29881', 'Knee arthroscopy with medial or lateral meniscectomy'],
  ]],
  ['multilig', [
    ['27427', 'Extra-articular ligament reconstruction of the knee (collateral ligament reconstruction)'],
    ['27428', 'Intra-articular ligament reconstruction of the knee, open'],
    ['27429', 'Intra-articular and extra-articular ligament reconstruction of the knee (multiligament knee reconstruction)'],
  ]],
  ['ankle_arthro', [
    ['29898', 'Ankle arthroscopy with extensive debridement (ankle arthroscopy)'],
    ['29897', 'Ankle arthroscopy with limited debridement'],
  ]],
  // Trauma
  ['femoral_imn', [
    ['27506', 'Open or closed treatment of a femoral shaft fracture with an intramedullary implant (femoral nail)'],
    ['27507', 'Open treatment of a femoral shaft fracture with plate and screws'],
  ]],
  ['tibia_imn', [
    ['27759', 'Treatment of a tibial shaft fracture with an intramedullary implant, fibula included (tibial nail)'],
  ]],
  ['ankle_orif', [
    ['27792', 'Open treatment of a distal fibula fracture with internal fixation'],
    ['27814', 'Open treatment of a bimalleolar ankle fracture with internal fixation (bimalleolar ankle fixation)'],
    ['27822', 'Open treatment of a trimalleolar ankle fracture, posterior lip not fixed'],
    ['27823', 'Open treatment of a trimalleolar ankle fracture with fixation of the posterior lip (trimalleolar ankle fixation)'],
  ]],
  ['hip_dhs', [
    ['27244', 'Treatment of an intertrochanteric or subtrochanteric femoral fracture with plate and screw implant (sliding hip screw)'],
    ['27236', 'Open treatment of a femoral neck fracture with internal fixation, here a sliding screw and side plate'],
  ]],
  ['tfna', [
    ['27245', 'Treatment of an intertrochanteric or subtrochanteric femoral fracture with an intramedullary implant (cephalomedullary nail)'],
    ['27506', 'Treatment of a fracture reaching the femoral shaft with a long intramedullary implant'],
  ]],
  ['hemi_hip', [
    ['27236', 'Open treatment of a femoral neck fracture with prosthetic replacement (hip hemiarthroplasty)'],
    ['27125', 'Partial hip replacement of the femoral head (bipolar hemiarthroplasty)'],
  ]],
  ['distal_femur_orif', [
    ['27511', 'Open treatment of a supracondylar or transcondylar femoral fracture without intercondylar extension (distal femur fixation)'],
    ['27513', 'Open treatment of a supracondylar or transcondylar femoral fracture with intercondylar extension'],
    ['27514', 'Open treatment of a medial or lateral femoral condyle fracture'],
  ]],
  ['tibial_plateau', [
    ['27535', 'Open treatment of a unicondylar tibial plateau fracture (tibial plateau fixation)'],
    ['27536', 'Open treatment of a bicondylar tibial plateau fracture'],
    ['20692', 'Application of a multiplanar external fixation system spanning the knee before definitive fixation'],
  ]],
  ['pilon', [
    ['27827', 'Open treatment of a weight-bearing articular fracture of the distal tibia, tibia only (pilon fracture fixation)'],
    ['27828', 'Open treatment of a weight-bearing articular fracture of the distal tibia, tibia and fibula'],
  ]],
  ['calcaneus', [
    ['28415', 'Open treatment of a calcaneal fracture with internal fixation (calcaneus fracture fixation)'],
    ['28420', 'Open treatment of a calcaneal fracture with primary bone graft'],
    ['28406', 'Percutaneous fixation of a calcaneal fracture with manipulation'],
  ]],
  ['clavicle_orif', [
    ['23515', 'Open treatment of a clavicular fracture with internal fixation (clavicle plating)'],
  ]],
  ['prox_humerus', [
    ['23615', 'Open treatment of a proximal humeral fracture with internal fixation, tuberosities included (proximal humerus plating)'],
    ['23616', 'Open treatment of a proximal humeral fracture with prosthetic replacement'],
  ]],
  ['distal_radius', [
    ['25607', 'Open treatment of an extra-articular distal radius fracture with internal fixation (volar plating)'],
    ['25608', 'Open treatment of an intra-articular distal radius fracture, two fragments'],
    ['25609', 'Open treatment of an intra-articular distal radius fracture, three or more fragments'],
  ]],
  ['external_fix', [
    ['20690', 'Application of a uniplanar external fixation system'],
    ['20692', 'Application of a multiplanar external fixation system (e.g., Ilizarov ring fixator)'],
    ['20693', 'Adjustment or revision of an external fixation system under anaesthesia'],
    ['20694', 'Removal of an external fixation system under anaesthesia'],
  ]],
  ['scapula_orif', [
    ['23585', 'Open treatment of a scapular fracture, body, glenoid or acromion, with internal fixation'],
  ]],
  ['sc_joint_orif', [
    ['23530', 'Open treatment of a sternoclavicular dislocation'],
    ['23532', 'Open treatment of a sternoclavicular dislocation with a fascial graft'],
  ]],
  ['prox_hum_imn', [
    ['23615', 'Open treatment of a proximal humeral fracture with internal fixation by a nail (proximal humeral nail)'],
    ['24516', 'Treatment of a humeral fracture reaching the shaft with an intramedullary implant'],
  ]],
  ['prox_hum_hemi', [
    ['23616', 'Open treatment of a proximal humeral fracture with prosthetic replacement (fracture hemiarthroplasty)'],
    ['23470', 'Shoulder replacement of the humeral head only'],
  ]],
  ['prox_hum_rsa', [
    ['23616', 'Open treatment of a proximal humeral fracture with prosthetic replacement, reverse design (reverse shoulder for fracture)'],
    ['23472', 'Shoulder replacement of the glenoid and the proximal humerus'],
  ]],
  ['hum_shaft_plate', [
    ['24515', 'Open treatment of a humeral shaft fracture with plate and screws (humeral shaft plating)'],
  ]],
  ['hum_shaft_imn', [
    ['24516', 'Treatment of a humeral shaft fracture with an intramedullary implant (humeral nail)'],
  ]],
  ['distal_hum_orif', [
    ['24546', 'Open treatment of a supracondylar or transcondylar humeral fracture with intercondylar extension (distal humerus fixation)'],
    ['24545', 'Open treatment of a supracondylar or transcondylar humeral fracture without intercondylar extension'],
    ['24579', 'Open treatment of a medial or lateral humeral condyle fracture'],
  ]],
  ['distal_hum_tea', [
    ['24363', 'Elbow replacement of the distal humerus and proximal ulna'],
    ['24587', 'Open treatment of a periarticular elbow fracture with implant arthroplasty'],
  ]],
  ['radial_head_orif', [
    ['24665', 'Open treatment of a radial head or neck fracture with internal fixation (radial head fixation)'],
    ['24666', 'Open treatment of a radial head or neck fracture with prosthetic replacement (radial head replacement)'],
  ]],
  ['olecranon_orif', [
    ['24685', 'Open treatment of a proximal ulnar fracture, olecranon or coronoid, with internal fixation (olecranon fixation)'],
  ]],
  ['coronoid_orif', [
    ['24685', 'Open treatment of a proximal ulnar fracture at the coronoid process, with internal fixation'],
    ['24586', 'Open treatment of a periarticular fracture-dislocation of the elbow (terrible triad repair)'],
  ]],
  ['monteggia', [
    ['24635', 'Open treatment of a proximal ulnar fracture with radial head dislocation (Monteggia fracture fixation)'],
    ['24685', 'Open treatment of a proximal ulnar fracture with internal fixation'],
  ]],
  ['both_bone_forearm', [
    ['25575', 'Open treatment of fractures of both the radial and the ulnar shaft, both fixed (forearm fracture plating)'],
    ['25574', 'Open treatment of fractures of both the radial and the ulnar shaft, one bone fixed'],
    ['25515', 'Open treatment of a radial shaft fracture with internal fixation'],
  ]],
  ['galeazzi', [
    ['25525', 'Open treatment of a radial shaft fracture with closed treatment of the radioulnar joint dislocation (Galeazzi fracture fixation)'],
    ['25526', 'Open treatment of a radial shaft fracture with open repair of the distal radioulnar joint'],
  ]],
  ['nightstick', [
    ['25545', 'Open treatment of an ulnar shaft fracture with internal fixation (ulnar shaft plating)'],
  ]],
  ['distal_rad_bridge', [
    ['25609', 'Open treatment of an intra-articular distal radius fracture, three or more fragments, spanning fixation'],
    ['25608', 'Open treatment of an intra-articular distal radius fracture, two fragments'],
  ]],
  ['distal_ulna_orif', [
    ['25652', 'Open treatment of an ulnar styloid fracture (ulnar styloid fixation)'],
    ['25545', 'Open treatment of a distal ulnar metaphyseal fracture with internal fixation'],
  ]],
  ['scaphoid_trauma', [
    ['25628', 'Open treatment of a scaphoid fracture with internal fixation'],
  ]],
  ['perilunate_disl', [
    ['25695', 'Open treatment of a lunate dislocation'],
    ['25685', 'Open treatment of a trans-scaphoperilunar fracture-dislocation (perilunate fracture-dislocation repair)'],
  ]],
  ['hamate_orif', [
    ['25645', 'Open treatment of a carpal bone fracture other than the scaphoid, each bone (hamate hook fixation)'],
    ['25210', 'Excision of one carpal bone, such as a hook of hamate fragment that will not heal'],
  ]],
  ['metacarpal_orif', [
    ['26615', 'Open treatment of a metacarpal fracture with internal fixation, each bone (metacarpal plating)'],
    ['26608', 'Percutaneous fixation of a metacarpal fracture, each bone'],
  ]],
  ['metacarpal_imscrew', [
    ['26608', 'Percutaneous fixation of a metacarpal fracture, each bone'],
    ['26615', 'Open treatment of a metacarpal fracture with internal fixation, each bone'],
  ]],
  ['bennett_fracture', [
    ['26665', 'Open treatment of a carpometacarpal fracture-dislocation of the thumb (Bennett fracture fixation)'],
    ['26650', 'Percutaneous fixation of a carpometacarpal fracture-dislocation of the thumb'],
  ]],
  ['phalangeal_orif', [
    ['26735', 'Open treatment of a proximal or middle phalangeal shaft fracture, each (phalanx fracture fixation)'],
    ['26746', 'Open treatment of an articular fracture at the metacarpophalangeal or interphalangeal joint, each'],
    ['26765', 'Open treatment of a distal phalangeal fracture, each'],
  ]],
  ['mallet_fracture', [
    ['26765', 'Open treatment of a distal phalangeal fracture, such as a bony extensor avulsion (bony mallet finger fixation)'],
    ['26432', 'Closed treatment of a distal extensor tendon avulsion, pinning when done (mallet finger pinning)'],
  ]],
  ['pubic_symph_plate', [
    ['27217', 'Open treatment of an anterior pelvic ring fracture or dislocation, symphysis or rami (symphyseal plating)'],
  ]],
  ['si_screw', [
    ['27216', 'Percutaneous fixation of a posterior pelvic ring fracture or dislocation (iliosacral screw fixation)'],
    ['27218', 'Open treatment of a posterior pelvic ring fracture or dislocation'],
  ]],
  ['pelvis_exfix', [
    ['20690', 'Application of a uniplanar external fixation system, here across the pelvis'],
    ['20692', 'Application of a multiplanar external fixation system'],
  ]],
  ['iliac_wing_orif', [
    ['27215', 'Open treatment of an iliac wing fracture or avulsion, unilateral'],
  ]],
  ['acetab_post_wall', [
    ['27226', 'Open treatment of an anterior or posterior acetabular wall fracture (posterior wall fixation)'],
    ['27227', 'Open treatment of an acetabular fracture of the posterior column with the posterior wall'],
  ]],
  ['acetab_ant_col', [
    ['27227', 'Open treatment of an acetabular fracture of one column or transverse type'],
    ['27226', 'Open treatment of an anterior acetabular wall fracture'],
  ]],
  ['acetab_both_col', [
    ['27228', 'Open treatment of an acetabular fracture of both columns or T-type'],
  ]],
  ['fem_neck_screws', [
    ['27235', 'Percutaneous fixation of a femoral neck fracture (cannulated screw fixation)'],
    ['27236', 'Open treatment of a femoral neck fracture with internal fixation by screws'],
  ]],
  ['subtroch_imn', [
    ['27245', 'Treatment of a subtrochanteric femoral fracture with an intramedullary implant'],
    ['27506', 'Treatment of a fracture reaching the femoral shaft with an intramedullary implant'],
  ]],
  ['distal_fem_retro', [
    ['27511', 'Treatment of a supracondylar femoral fracture without intercondylar extension by a nail (retrograde femoral nail)'],
    ['27513', 'Open treatment of a supracondylar femoral fracture with intercondylar extension'],
  ]],
  ['distal_fem_medial', [
    ['27511', 'Open treatment of a supracondylar femoral fracture without intercondylar extension, medial plate'],
    ['27513', 'Open treatment of a supracondylar femoral fracture with intercondylar extension, medial plate'],
  ]],
  ['patella_tbw', [
    ['27524', 'Open treatment of a patellar fracture with internal fixation or patellectomy and soft-tissue repair (tension band wiring)'],
  ]],
  ['patella_plate', [
    ['27524', 'Open treatment of a patellar fracture with internal fixation, here with a plate'],
  ]],
  ['tib_plat_bicond', [
    ['27536', 'Open treatment of a bicondylar tibial plateau fracture'],
  ]],
  ['tib_plat_exfix', [
    ['20692', 'Application of a multiplanar external fixation system spanning the knee'],
    ['20690', 'Application of a uniplanar external fixation system'],
  ]],
  ['tibia_shaft_plate', [
    ['27758', 'Open treatment of a tibial shaft fracture with plate and screws, fibula included (tibial shaft plating)'],
  ]],
  ['pilon_staged', [
    ['20692', 'Application of a multiplanar external fixation system as the first stage (ankle-spanning fixator)'],
    ['27827', 'Open treatment of a distal tibial articular fracture, tibia only, as the second stage'],
    ['27828', 'Open treatment of a distal tibial articular fracture, tibia and fibula (staged pilon fixation)'],
  ]],
  ['distal_tib_plate', [
    ['27758', 'Open treatment of a distal tibial metaphyseal fracture with plate and screws'],
    ['27827', 'Open treatment of a distal tibial fracture reaching the joint, tibia only'],
  ]],
  ['post_mall_orif', [
    ['27769', 'Open treatment of a posterior malleolus fracture (posterior malleolus fixation)'],
    ['27823', 'Open treatment of a trimalleolar ankle fracture with fixation of the posterior lip'],
  ]],
  ['syndesmosis_repair', [
    ['27829', 'Open treatment of a distal tibiofibular joint disruption with internal fixation'],
    ['27792', 'Open treatment of a distal fibula fracture with internal fixation, when the fibula is fixed as well'],
  ]],
  ['talus_orif', [
    ['28445', 'Open treatment of a talus fracture with internal fixation'],
  ]],
  ['lisfranc_orif', [
    ['28615', 'Open treatment of a tarsometatarsal joint dislocation with internal fixation (Lisfranc fixation)'],
    ['28606', 'Percutaneous fixation of a tarsometatarsal joint dislocation'],
  ]],
  ['jones_fracture', [
    ['28485', 'Open treatment of a metatarsal fracture with internal fixation, each'],
    ['28476', 'Percutaneous fixation of a metatarsal fracture, each (fifth metatarsal screw)'],
  ]],
  ['metatarsal_orif', [
    ['28485', 'Open treatment of a metatarsal fracture with internal fixation, each'],
    ['28476', 'Percutaneous fixation of a metatarsal fracture, each'],
  ]],
  // Foot and ankle
  ['bunionectomy', [
    ['28296', 'Correction of hallux valgus with a distal metatarsal osteotomy (e.g., Chevron osteotomy)'],
    ['28298', 'Correction of hallux valgus with a proximal phalanx osteotomy (Akin osteotomy)'],
    ['28297', 'Correction of hallux valgus with first metatarsal and medial cuneiform fusion (Lapidus procedure)'],
  ]],
  ['total_ankle', [
    ['27702', 'Ankle replacement with an implant'],
  ]],
  ['ankle_fusion', [
    ['27870', 'Open fusion of the ankle joint (ankle arthrodesis)'],
    ['29899', 'Arthroscopically aided fusion of the ankle joint (arthroscopic ankle arthrodesis)'],
  ]],
  ['subtalar_fusion', [
    ['28725', 'Fusion of the subtalar joint (subtalar arthrodesis)'],
    ['28715', 'Fusion of the talocalcaneal, talonavicular and calcaneocuboid joints (triple arthrodesis)'],
  ]],
  ['achilles_repair', [
    ['27650', 'Primary repair of a ruptured Achilles tendon'],
    ['27652', 'Primary repair of a ruptured Achilles tendon with a graft'],
    ['27654', 'Secondary repair of the Achilles tendon, graft when used'],
  ]],
  ['achilles_recon', [
    ['27654', 'Secondary repair of the Achilles tendon, graft when used (Achilles reconstruction)'],
    ['27687', 'Gastrocnemius recession (Strayer procedure)'],
  ]],
  ['peroneal_repair', [
    ['27675', 'Repair for dislocating peroneal tendons without fibular osteotomy'],
    ['27676', 'Repair for dislocating peroneal tendons with fibular osteotomy'],
  ]],
  ['cavus_foot', [
    ['28300', 'Osteotomy of the calcaneus, with or without internal fixation (Dwyer osteotomy)'],
    ['28306', 'Osteotomy of the first metatarsal (dorsiflexion osteotomy)'],
    ['28250', 'Division of the plantar fascia and muscle'],
  ]],
  ['flatfoot', [
    ['28300', 'Osteotomy of the calcaneus (medial calcaneal slide)'],
    ['27691', 'Transfer of a tendon to the midfoot or hindfoot, deep (FDL tendon transfer)'],
  ]],
  ['ankle_lat_lig', [
    ['27698', 'Late repair of a disrupted ankle ligament (Brostrom repair)'],
    ['27695', 'Primary repair of a disrupted collateral ligament of the ankle'],
    ['29898', 'Ankle arthroscopy with extensive debridement, done with the ligament repair'],
  ]],
  ['toe_fusion', [
    ['28750', 'Fusion of the great toe metatarsophalangeal joint'],
    ['28755', 'Fusion of the great toe interphalangeal joint'],
  ]],
  ['morton', [
    ['28080', 'Excision of an interdigital neuroma, single (Morton neuroma excision)'],
  ]],
  ['plantar', [
    ['28060', 'Partial excision of the plantar fascia (plantar fasciectomy)'],
    ['28008', 'Fasciotomy of the foot or toe (plantar fascia release)'],
  ]],
  // Hand and wrist
  ['carpal_tunnel', [
    ['29848', 'Endoscopic release of the transverse carpal ligament (endoscopic carpal tunnel release)'],
    ['64721', 'Neuroplasty of the median nerve at the carpal tunnel (open carpal tunnel release)'],
  ]],
  ['cubital_tunnel', [
    ['64718', 'Neuroplasty or transposition of the ulnar nerve at the elbow'],
  ]],
  ['trigger_finger', [
    ['26055', 'Incision of a flexor tendon sheath'],
  ]],
  ['dupuytren', [
    ['26123', 'Partial palmar fasciectomy with release of one digit (Dupuytren fasciectomy)'],
    ['26125', 'Partial palmar fasciectomy, each further digit'],
    ['26040', 'Percutaneous palmar fasciotomy (needle aponeurotomy)'],
  ]],
  ['dip_pip_fusion', [
    ['26860', 'Fusion of an interphalangeal joint, one joint (finger joint fusion)'],
    ['26862', 'Fusion of an interphalangeal joint with an autograft'],
  ]],
  ['scaphoid_orif', [
    ['25628', 'Open treatment of a scaphoid fracture with internal fixation (scaphoid fixation)'],
    ['25440', 'Repair of a scaphoid nonunion with graft (scaphoid nonunion repair)'],
  ]],
  ['wrist_fusion', [
    ['25800', 'Complete fusion of the wrist (total wrist arthrodesis)'],
    ['25810', 'Complete fusion of the wrist with an iliac or other autograft'],
    ['25820', 'Limited fusion between carpal bones (e.g., four-corner fusion)'],
  ]],
  ['trapeziectomy', [
    ['25210', 'Excision of one carpal bone (trapezium excision)'],
    ['25447', 'Interposition arthroplasty at an intercarpal or carpometacarpal joint (LRTI arthroplasty)'],
  ]],
  ['fcr_recon', [
    ['25447', 'Interposition arthroplasty at the thumb base with a slip of the flexor carpi radialis (ligament reconstruction with tendon interposition)'],
    ['25210', 'Excision of the trapezium, done with the tendon interposition'],
  ]],
  ['tendon_repair', [
    ['26356', 'Primary repair of a flexor tendon in zone 2, each tendon'],
    ['26350', 'Primary repair of a flexor tendon outside zone 2, each tendon'],
    ['25260', 'Primary repair of a flexor tendon or muscle at the forearm or wrist, each'],
  ]],
  ['extensor_repair', [
    ['26410', 'Repair of an extensor tendon on the back of the hand, each tendon'],
    ['26418', 'Repair of an extensor tendon of a finger, each tendon'],
    ['25270', 'Repair of an extensor tendon or muscle at the forearm or wrist, each'],
  ]],
  ['finger_replant', [
    ['20816', 'Replantation of a finger other than the thumb, amputated between the MCP joint and the flexor superficialis insertion (digit replantation)'],
    ['20822', 'Replantation of a finger other than the thumb, amputated beyond the flexor superficialis insertion'],
    ['20824', 'Replantation of the thumb, amputated between the MCP and the IP joint (thumb replantation)'],
  ]],
  ['ganglion', [
    ['25111', 'Excision of a ganglion of the wrist, dorsal or volar, primary (wrist ganglion excision)'],
    ['25112', 'Excision of a recurrent ganglion of the wrist'],
  ]],
  ['tfcc_repair', [
    ['29846', 'Wrist arthroscopy with excision or repair of the triangular fibrocartilage'],
    ['25107', 'Open arthrotomy of the distal radioulnar joint with repair of the triangular cartilage'],
  ]],
  // Pediatric
  ['scfe', [
    ['27176', 'Pinning in situ of a slipped capital femoral epiphysis (SCFE pinning)'],
    ['27181', 'Open treatment of a slipped capital femoral epiphysis by osteotomy and internal fixation'],
  ]],
  ['lcpd', [
    ['27146', 'Osteotomy of the ilium, acetabulum or innominate bone (Salter osteotomy)'],
    ['27165', 'Intertrochanteric or subtrochanteric femoral osteotomy with internal fixation (femoral varus osteotomy)'],
  ]],
  ['ddh_open_red', [
    ['27258', 'Open reduction of a developmental hip dislocation with replacement of the femoral head in the acetabulum (open hip reduction)'],
    ['27259', 'Open reduction of a developmental hip dislocation with femoral shortening'],
    ['27146', 'Osteotomy of the ilium, acetabulum or innominate bone (Pemberton osteotomy)'],
  ]],
  ['scoliosis_psr', [
    ['22800', 'Posterior fusion for spinal deformity, up to six vertebral segments'],
    ['22802', 'Posterior fusion for spinal deformity, seven to twelve vertebral segments (posterior spinal fusion)'],
    ['22843', 'Posterior segmental instrumentation over seven to twelve vertebral segments'],
  ]],
  ['clubfoot', [
    ['27606', 'Percutaneous tenotomy of the Achilles tendon under general anaesthesia'],
    ['28262', 'Extensive midfoot capsulotomy with posterior release and tendon lengthening (clubfoot release)'],
    ['29450', 'Application of a clubfoot cast with molding or manipulation (Ponseti casting)'],
  ]],
  ['supracondylar', [
    ['24538', 'Percutaneous fixation of a supracondylar or transcondylar humeral fracture (closed reduction and pinning)'],
    ['24545', 'Open treatment of a supracondylar or transcondylar humeral fracture without intercondylar extension'],
  ]],
  ['guided_growth', [
    ['27485', 'Arrest of one side of the distal femoral or proximal tibial growth plate (hemiepiphysiodesis)'],
    ['27475', 'Arrest of the distal femoral growth plate (epiphysiodesis)'],
  ]],
  // Oncology
  ['limb_salvage', [
    ['27365', 'Radical resection of a tumour of the femur or knee'],
    ['27645', 'Radical resection of a tumour of the tibia'],
    ['27075', 'Radical resection of a tumour of the wing of the ilium or one pubic or ischial ramus'],
  ]],
  ['endoprosthesis', [
    ['27365', 'Radical resection of a tumour of the femur or knee, reconstructed with a prosthesis (distal femoral replacement)'],
    ['23220', 'Radical resection of a tumour of the proximal humerus (proximal humeral replacement)'],
  ]],
  ['curettage', [
    ['27355', 'Curettage or excision of a bone cyst or benign tumour of the femur (curettage of bone lesion)'],
    ['27356', 'Curettage or excision of a bone cyst or benign tumour of the femur with allograft'],
    ['27635', 'Curettage or excision of a bone cyst or benign tumour of the tibia or fibula'],
  ]],
  ['amputation', [
    ['27590', 'Amputation of the thigh through the femur (above-knee amputation)'],
    ['27880', 'Amputation of the leg through the tibia and fibula (below-knee amputation)'],
    ['27882', 'Amputation of the leg through the tibia and fibula, open, circular (guillotine amputation)'],
    ['27884', 'Amputation of the leg through the tibia and fibula, secondary closure or scar revision'],
  ]],
];

function freezeCatalogue(): Readonly<Partial<Record<string, readonly CptCode[]>>> {
  // No prototype: a procedure id such as "constructor" must find nothing, not an inherited member.
  const byKey: Partial<Record<string, readonly CptCode[]>> = Object.create(null) as Partial<Record<string, readonly CptCode[]>>;
  for (const [key, rows] of CATALOGUE) byKey[key] = Object.freeze(rows.map(([code, name]) => Object.freeze({ code, name })));
  return Object.freeze(byKey);
}

/** Procedure id -> its reference codes; iterating it walks the keys in catalogue order. */
export const CPT_CODES_BY_PROCEDURE = freezeCatalogue();
