// Statements, emitted as they are parsed.

#include "pascal/compilerimpl.h"

namespace vgc::pascal {

// ================================================================ statements

// Statement = [Compound | If | While | Repeat | For | Case | Try | Raise | With | AssignOrCall]   (may be empty)
void Compiler::parseStatement()
{
    // depth counts the statements currently open, since it is decremented again at the end of this
    // method; a run of nested begin, if or loop statements deeper than kMaxNesting is refused.
    if (++depth > kMaxNesting)
        fail(ErrCompile, tok.pos, "Statement nesting too deep");
    // The expression node count restarts only when no expression is being parsed (exprLevel is
    // zero).
    if (exprLevel == 0)
        exprNodes = 0;
    // Registers allocated while compiling this statement are released by freeTo(mark) at the end,
    // so each statement starts from the same register level.
    const int mark = fs->freereg;
    const int pos = tok.pos;
    switch (tok.kind) {
    case Tok::KwBegin:
        parseCompound();
        break;
    case Tok::KwIf:
        stmtMark(pos);
        parseIf();
        break;
    // While calls stmtMark itself, after recording the loop top, so the mark lies at the address
    // each iteration jumps back to.
    case Tok::KwWhile:
        parseWhile();
        break;
    case Tok::KwRepeat:
        stmtMark(pos);
        parseRepeat();
        break;
    case Tok::KwFor:
        stmtMark(pos);
        parseFor();
        break;
    case Tok::KwCase:
        stmtMark(pos);
        parseCase();
        break;
    case Tok::KwTry:
        stmtMark(pos);
        parseTry();
        break;
    case Tok::KwRaise:
        stmtMark(pos);
        parseRaise();
        break;
    case Tok::KwWith:
        stmtMark(pos);
        parseWith();
        break;
    case Tok::Ident:
        stmtMark(pos);
        parseAssignOrCall();
        break;
    // These tokens end an empty statement; nothing is consumed and the token is left for the
    // caller.
    case Tok::Semi:
    case Tok::KwEnd:
    case Tok::KwUntil:
    case Tok::KwExcept:
    case Tok::KwFinally:
    case Tok::KwElse:
        break; // empty statement
    default:
        fail("Illegal expression: " + describe(tok) + " found");
    }
    freeTo(mark);
    --depth;
}

// Tokens that begin a non-empty statement; parseStatements uses them to tell a missing ';' from
// the end of a statement list.
static bool startsStatement(Tok k)
{
    switch (k) {
    case Tok::Ident: case Tok::KwBegin: case Tok::KwIf: case Tok::KwWhile: case Tok::KwRepeat: case Tok::KwFor:
    case Tok::KwCase: case Tok::KwTry: case Tok::KwRaise: case Tok::KwWith:
        return true;
    default:
        return false;
    }
}

// Statements separated by ";" up to one of `ends`, which is left for the caller.
// Statements = Statement {";" Statement}
void Compiler::parseStatements(std::initializer_list<Tok> ends)
{
    auto atEnd = [&] { return std::find(ends.begin(), ends.end(), tok.kind) != ends.end(); };
    while (!atEnd()) {
        parseStatement();
        if (accept(Tok::Semi)) {
            // An ELSE right after ';' is accepted only when ELSE is one of the caller's end
            // tokens; otherwise it is the "; else" mistake inside an IF.
            if (tok.kind == Tok::KwElse && !atEnd())
                fail("';' not allowed before ELSE");
            continue;
        }
        // No ';' followed by the start of another statement means two statements were run
        // together.
        if (startsStatement(tok.kind))
            failSemicolon();
        // Any other token ends the list; the caller's expect reports it if it is not the
        // terminator it wants.
        break;
    }
}

// Compound = "begin" Statements "end"
void Compiler::parseCompound()
{
    expect(Tok::KwBegin);
    parseStatements({Tok::KwEnd});
    expect(Tok::KwEnd);
}

// A part of a constant (an element or field of a typed constant or const parameter); the
// elements of a dynamic array belong to the array, not to the variable that refers to it.
static bool insideConstant(const Expr *lhs)
{
    // Walks from the target down through index, field and string-index nodes to the variable at
    // its base. For example, c[1] with c a typed constant is true, while c itself is false here
    // and is checked through genLoc instead.
    for (const Expr *x = lhs; x;) {
        if (x->k == EK::Var)
            return x != lhs && x->sym->readOnly;
        // Indexing a dynamic array stops the walk with false: the element lives in the array, not
        // in the read-only variable holding the reference.
        if (x->k == EK::Index && x->a->t->kind == TK::DynArray)
            return false;
        // Any other node, such as a call result, ends the walk with false.
        if (x->k != EK::Index && x->k != EK::FieldE && x->k != EK::StrIndex)
            return false;
        x = x->a;
    }
    return false;
}

// AssignOrCall = PrimaryIdent Designator [":=" Expr]
void Compiler::parseAssignOrCall()
{
    const int pos = tok.pos;
    Expr *lhs = parseDesignator(parsePrimaryIdent());
    if (tok.kind == Tok::Assign) {
        // Assigning to the control variable of an enclosing FOR is refused before the value is
        // parsed.
        refuseLoopVar(lhs, pos);
        advance();
        const int rpos = tok.pos;
        Expr *rhs = parseExpr();
        // A property with no setter, no indexed setter, not an event and not builtin 1 has no
        // write path.
        if (lhs->k == EK::Prop && lhs->prop && !lhs->prop->setter && !lhs->prop->isetter && !lhs->prop->isEvent && lhs->prop->builtin != 1)
            fail(ErrCompile, pos, "Property '" + lhs->prop->name + "' is read-only");
        rhs = coerce(rhs, lhs->t, rpos);
        if (insideConstant(lhs))
            fail(ErrCompile, pos, "Can't assign to a read-only variable");
        // genAppend gets the first chance; when it returns true it has already emitted the whole
        // assignment.
        if (genAppend(lhs, rhs))
            return;
        // Evaluate the value before the target's address, so a call in the value
        // cannot move the storage the address points into.
        if (lhs->k == EK::Var) {
            // For a plain variable the location is taken first; only the other targets below need
            // the value computed before the address.
            Loc l = genLoc(lhs);
            if (l.readOnly)
                fail(ErrCompile, pos, "Can't assign to a read-only variable");
            // A non-block value in a register variable is generated straight into that register,
            // with no temporary.
            if (l.k == Loc::Reg && !lhs->t->isBlock()) {
                genInto(rhs, l.r);
                return;
            }
            // A block-typed register variable receives its new contents through OP_BLKCOPY rather
            // than having its register replaced.
            if (l.k == Loc::Reg && lhs->t->isBlock()) {
                const int v = genReg(rhs);
                emit(OP_BLKCOPY, l.r, v);
                return;
            }
            const int v = genReg(rhs);
            // The last argument of locWrite is true only for a temporary of kind KM.
            locWrite(l, v, isTemp(v) && kindOf(v) == KM);
            return;
        }
        int v;
        if (rhs->k == EK::FuncRef) {
            v = genReg(rhs);
        } else {
            v = genReg(rhs);
        }
        // The target's address is computed after the value, as the comment above requires.
        Loc l = genLoc(lhs);
        // Block types always pass false here, unlike the plain-variable path.
        locWrite(l, v, isTemp(v) && kindOf(v) == KM && !lhs->t->isBlock());
        return;
    }
    // Without ':=' the designator must itself be a statement: a call, a statement intrinsic or a
    // procedure name.
    switch (lhs->k) {
    case EK::Call:
    case EK::CallV:
    case EK::Method:
        genCall(lhs);
        return;
    case EK::Intrinsic: {
        switch (lhs->op) {
        case I_EXIT: {
            // Exit(x) stores the result in register 0 (by OP_BLKCOPY for block results) before
            // leaving.
            if (!lhs->args.empty()) {
                if (fs->isMain)
                    fail(ErrCompile, pos, "Exit with a value in the main block");
                if (fs->result->type->isBlock()) {
                    const int v = genReg(lhs->args[0]);
                    emit(OP_BLKCOPY, 0, v);
                } else {
                    genInto(lhs->args[0], 0);
                }
            }
            // Try depth 0 means every try block open in this function is left, running their
            // finally parts, before jumping to the exit.
            jumpOut(0, fs->exitJumps);
            return;
        }
        case I_BREAK:
        case I_CONTINUE: {
            // fs->loops is empty outside any loop body in the current function.
            if (fs->loops.empty())
                fail(ErrCompile, pos, std::string(lhs->op == I_BREAK ? "BREAK" : "CONTINUE") + " not allowed here");
            LoopCtx &lc = fs->loops.back();
            // Only try blocks opened inside the loop are left, since the loop recorded the try
            // depth at its start.
            jumpOut(lc.tryDepth, lhs->op == I_BREAK ? lc.breaks : lc.continues);
            return;
        }
        default:
            // An intrinsic returning a value cannot stand as a statement, except I_INC; -1 asks
            // genIntrinsic for no destination register.
            if (lhs->t != tVoid && lhs->op != I_INC)
                fail(ErrCompile, pos, "Illegal expression");
            genIntrinsic(lhs, -1);
            return;
        }
    }
    case EK::FuncRef:
        // A procedure named without arguments is a call.
        {
            // A throwaway function symbol holding just this function lets resolveOverload check
            // the call with an empty argument list.
            std::vector<Expr *> none;
            Sym tmp;
            tmp.kind = SK::Func;
            tmp.name = lhs->fn->name;
            tmp.funcs.push_back(lhs->fn);
            genCall(resolveOverload(&tmp, none, pos));
        }
        return;
    default:
        fail(ErrCompile, pos, "Illegal expression");
    }
}

// Leaves try blocks down to `tryDepth` (running finally blocks on the way), then jumps.
void Compiler::jumpOut(size_t tryDepth, std::vector<int> &patchList)
{
    // Visits the open try contexts from innermost outward, stopping above tryDepth; with three
    // open and tryDepth 1, k takes 2 then 1.
    for (size_t k = fs->tries.size(); k-- > tryDepth;) {
        TryCtx &t = fs->tries[k];
        switch (t.kind) {
        case TryCtx::InHandler:
            // Leaving an exception handler ends the handling of its exception first.
            emit(OP_EXCDONE);
            break;
        case TryCtx::InFinally:
            emit(OP_ENDFIN, 1); // drop the pending continuation
            break;
        case TryCtx::TryExcept: // not yet known: patched to a plain exit for try/except
        case TryCtx::TryFinally: {
            // POPTRY, then a continuation pointing at pc0 + 2, the instruction just after the
            // following JMP, so once the finally block has run, execution resumes with the next
            // step of this exit chain. The JMP is patched later to the finally block's start.
            emit(OP_POPTRY);
            const int pc0 = pc();
            emit(OP_PUSHCONT, pc0 + 2);
            t.finallyJumps.push_back(emit(OP_JMP, 0));
            break;
        }
        }
    }
    // The final jump goes on the caller's list (exit, break or continue) to be patched once its
    // target is known.
    patchList.push_back(emit(OP_JMP, 0));
}

// If = "if" Expr "then" Statement ["else" Statement]
void Compiler::parseIf()
{
    expect(Tok::KwIf);
    Expr *c = coerce(parseExpr(), tBool, tok.pos);
    expect(Tok::KwThen);
    std::vector<int> toElse;
    const int mark = fs->freereg;
    // Jumps taken when the condition is false are collected; registers used for the test are freed
    // before the branch body.
    genCond(c, false, toElse);
    freeTo(mark);
    parseStatement();
    if (tok.kind == Tok::KwElse) {
        advance();
        // The THEN branch jumps over the ELSE branch; the false jumps are then pointed at the ELSE
        // branch's start.
        const int j = emit(OP_JMP, 0);
        for (int p : toElse)
            patchHere(p);
        parseStatement();
        patchHere(j);
    } else {
        for (int p : toElse)
            patchHere(p);
    }
}

// While = "while" Expr "do" Statement
void Compiler::parseWhile()
{
    const int pos = tok.pos;
    expect(Tok::KwWhile);
    // top is taken before the condition, so the back jump and CONTINUE both re-test it.
    const int top = pc();
    stmtMark(pos);
    Expr *c = coerce(parseExpr(), tBool, tok.pos);
    expect(Tok::KwDo);
    std::vector<int> exits;
    genCond(c, false, exits);
    // The loop records the try depth at its start, so BREAK and CONTINUE leave only the try blocks
    // opened inside the body.
    fs->loops.push_back(LoopCtx{{}, top, {}, fs->tries.size()});
    parseStatement();
    emit(OP_JMP, top);
    LoopCtx lc = std::move(fs->loops.back());
    fs->loops.pop_back();
    // A false condition and BREAK both land just after the back jump.
    for (int p : exits)
        patchHere(p);
    for (int p : lc.breaks)
        patchHere(p);
    for (int p : lc.continues)
        patchTo(p, top);
}

// Repeat = "repeat" Statements "until" Expr
void Compiler::parseRepeat()
{
    expect(Tok::KwRepeat);
    // UNTIL loops while its condition is false: the false jumps of the condition go back to top,
    // and a true result falls through out of the loop.
    const int top = pc();
    fs->loops.push_back(LoopCtx{{}, -1, {}, fs->tries.size()});
    parseStatements({Tok::KwUntil});
    const int pos = tok.pos;
    expect(Tok::KwUntil);
    // CONTINUE lands on the UNTIL test, not on the body's start.
    const int condPc = pc();
    stmtMark(pos);
    Expr *c = coerce(parseExpr(), tBool, pos);
    std::vector<int> back;
    genCond(c, false, back);
    for (int p : back)
        patchTo(p, top);
    LoopCtx lc = std::move(fs->loops.back());
    fs->loops.pop_back();
    for (int p : lc.breaks)
        patchHere(p);
    for (int p : lc.continues)
        patchTo(p, condPc);
}

// For = "for" Ident ":=" Expr ("to" | "downto") Expr "do" Statement | "for" Ident "in" ForIn
void Compiler::parseFor()
{
    expect(Tok::KwFor);
    const int vpos = tok.pos;
    Expr *var = parsePrimaryIdent();
    // Only a plain variable followed by IN selects the for-in form.
    if (var->k == EK::Var && tok.kind == Tok::KwIn) {
        advance();
        parseForIn(var, vpos);
        return;
    }
    if (var->k != EK::Var || !var->t->isOrdinal())
        fail(ErrCompile, vpos, "Ordinal variable expected");
    refuseLoopVar(var, vpos);
    expect(Tok::Assign);
    Expr *from = coerce(parseExpr(), var->t, vpos);
    bool down = false;
    if (accept(Tok::KwDownto))
        down = true;
    else
        expect(Tok::KwTo);
    Expr *to = coerce(parseExpr(), var->t, vpos);
    expect(Tok::KwDo);
    Loc l = genLoc(var);
    // lim and fromReg hold the bounds; the start value is computed first, then the limit, each
    // exactly once.
    const int lim = allocKind(KU);
    // The bounds are evaluated once, before the loop.
    const int fromReg = allocKind(KU);
    genInto(from, fromReg);
    genInto(to, lim);
    int v;
    // A register variable gets a copy of the start value; a variable in memory is written from
    // fromReg.
    if (l.k == Loc::Reg) {
        v = l.r;
        emit(OP_MOV, v, fromReg);
    } else {
        v = fromReg;
        locWrite(l, v, false);
    }
    // Skips the whole loop when the start is already past the limit: for i := 5 to 3 takes the JGT
    // and never runs the body.
    const int skip = emit(down ? OP_JLT : OP_JGT, v, lim, 0);
    const int body = pc();
    fs->loops.push_back(LoopCtx{{}, -1, {}, fs->tries.size()});
    // While the body is parsed, the control variable is on m_loopVars, so refuseLoopVar rejects
    // assignments to it.
    m_loopVars.push_back(var->sym);
    parseStatement();
    m_loopVars.pop_back();
    LoopCtx lc = std::move(fs->loops.back());
    fs->loops.pop_back();
    // CONTINUE lands on the step and test at next.
    const int next = pc();
    if (l.k == Loc::Reg) {
        emit(down ? OP_FORD : OP_FORI, v, lim, body);
    } else {
        // In memory the variable is within reach of the body (a routine it calls may set a
        // global, an alias may write a var parameter): the loop ends once the variable is at or
        // past the limit, as the register form's FORI/FORD do, not only when it equals it.
        // One 64-bit step for every ordinal width and direction: the test above keeps it
        // inside the variable's range, and no SUBK64 exists (ADDK would cut a Cardinal or an
        // Int64 to 32 bits).
        const int cur = locRead(l, -1);
        // A jump out once the variable is at or past the limit; it is added to breaks so it lands
        // after the loop. For 1 to 3 the body runs with 1, 2 and 3, and the test on 3 exits.
        const int j = emit(down ? OP_JLE : OP_JGE, cur, lim, 0);
        emit(OP_ADDK64, cur, cur, down ? -1 : 1);
        locWrite(l, cur, false);
        emit(OP_JMP, body);
        lc.breaks.push_back(j);
    }
    // The skip from before the first iteration lands here, after the loop, together with the
    // breaks.
    patchHere(skip);
    for (int p : lc.breaks)
        patchHere(p);
    for (int p : lc.continues)
        patchTo(p, next);
}

// for V in X do: X (a string, an array or a set) is evaluated once into a hidden variable,
// and V takes each character, element or member in turn, as a copy.
// ForIn = Expr "do" Statement   (after "for" Ident "in")
void Compiler::parseForIn(Expr *var, int vpos)
{
    const int cpos = tok.pos;
    Expr *coll = parseExpr();
    expect(Tok::KwDo);
    Type *ct = coll->t;
    // A single character is iterated as a one-character string.
    if (ct->kind == TK::Char)
        coll = coerce(coll, tStr, cpos), ct = tStr;
    // A set constructor without a set type is given one, so its members can be enumerated.
    if (coll->k == EK::SetCons && ct->kind != TK::Set)
        coll->t = ct = setTypeOf(coll);
    Type *elemT = nullptr;
    switch (ct->kind) {
    case TK::Str: elemT = tChar; break;
    case TK::Array:
    case TK::DynArray:
    case TK::OpenArray: elemT = ct->base; break;
    // A set with no base type is enumerated over integer members.
    case TK::Set: elemT = ct->base ? ct->base : tInt; break;
    default: fail(ErrTypeMismatch, cpos, "Cannot iterate over a value of this type with for-in");
    }
    // The target location is taken early to refuse a read-only variable before any code for the
    // loop is emitted.
    Loc vl = genLoc(var);
    if (vl.readOnly)
        fail(ErrCompile, vpos, "Can't assign to a read-only variable");
    // Makes a nameless variable in a temporary slot, at level 0 in the main block, for the
    // collection and the index.
    auto hidden = [&](Type *t) {
        Sym *s = newSym(SK::Var, "");
        s->type = t;
        s->level = fs->isMain ? 0 : fs->level;
        s->mod = M;
        s->slot = allocTemp(t);
        return s;
    };
    Sym *c = hidden(ct);
    const int collReg = c->slot;
    // A block value is cloned into the hidden variable, so the hidden variable holds its own
    // block.
    if (ct->isBlock()) {
        const int v = genReg(coll);
        emit(OP_BLKCLONE, collReg, v);
    } else {
        genInto(coll, collReg);
    }
    // A static array is indexed with its own index type; every other collection uses an integer
    // index.
    Sym *idx = hidden(ct->kind == TK::Array ? ct->index : tInt);
    const int i = idx->slot, lim = allocKind(KU);
    int64_t first = 0;
    // Strings run 1..length; static arrays run lo..hi; sets run over their base range clipped to
    // 0..kSetMax; dynamic and open arrays run 0..length-1. An empty dynamic array gives lim -1, so
    // the first test exits at once.
    if (ct->kind == TK::Str) {
        first = 1;
        emit(OP_SLEN, lim, collReg);
    } else if (ct->kind == TK::Array || ct->kind == TK::Set) {
        first = ct->kind == TK::Array ? ct->lo : std::max<int64_t>(0, elemT->lo);
        const int64_t last = ct->kind == TK::Array ? ct->hi : std::min<int64_t>(kSetMax, elemT->hi);
        emit(OP_LDI, lim, int(last));
    } else {
        emit(OP_ALEN, lim, collReg);
        emit(OP_ADDK, lim, lim, -1);
    }
    emit(OP_LDI, i, int(first));
    const int top = pc();
    // The loop ends when the index passes lim, and the test is repeated before every element.
    const int done = emit(OP_JGT, i, lim, 0);
    int skip = -1;
    Expr *cv = newExpr(EK::Var, ct, cpos);
    cv->sym = c;
    Expr *iv = newExpr(EK::Var, idx->type, cpos);
    iv->sym = idx;
    Expr *elem;
    if (ct->kind == TK::Set) {
        // For a set the index walks the whole range, and values that are not members skip the
        // body; the index itself, retyped to the element type, is the value assigned.
        const int in = allocKind(KU);
        emit(OP_INSET, in, collReg, i);
        skip = emit(OP_JF, in, 0);
        elem = iv;
        elem->t = elemT;
    } else {
        // For the other kinds, each element is read by indexing the hidden collection with the
        // hidden index.
        elem = newExpr(ct->kind == TK::Str ? EK::StrIndex : EK::Index, elemT, cpos);
        elem->a = cv;
        elem->b = iv;
    }
    elem = coerce(elem, var->t, vpos);
    const int m = fs->freereg;
    if (vl.k == Loc::Reg && !var->t->isBlock()) {
        genInto(elem, vl.r);
    } else if (vl.k == Loc::Reg) {
        emit(OP_BLKCOPY, vl.r, genReg(elem));
    } else {
        const int v = genReg(elem);
        locWrite(genLoc(var), v, isTemp(v) && kindOf(v) == KM && !var->t->isBlock());
    }
    freeTo(m);
    // CONTINUE and skipped set values both land at next, where the index is incremented before
    // jumping back to the test.
    fs->loops.push_back(LoopCtx{{}, -1, {}, fs->tries.size()});
    parseStatement();
    LoopCtx lc = std::move(fs->loops.back());
    fs->loops.pop_back();
    const int next = pc();
    if (skip >= 0)
        patchHere(skip);
    emit(OP_ADDK, i, i, 1);
    emit(OP_JMP, top);
    patchHere(done);
    for (int p : lc.breaks)
        patchHere(p);
    for (int p : lc.continues)
        patchTo(p, next);
}

// Case = "case" Expr "of" {CaseLabel {"," CaseLabel} ":" Statement [";"]} ["else" Statements] "end"
// CaseLabel = ConstExpr [".." ConstExpr]   (ordinal or string constants)
void Compiler::parseCase()
{
    expect(Tok::KwCase);
    const int pos = tok.pos;
    Expr *sel = parseExpr();
    expect(Tok::KwOf);
    const bool isStr = sel->t->kind == TK::Str;
    if (!isStr && !sel->t->isOrdinal())
        fail(ErrTypeMismatch, pos, "Ordinal or string expression expected");
    // The selector is evaluated once into a temporary that every label compares against.
    const int s = allocTemp(sel->t);
    genInto(sel, s);
    std::vector<int> ends;
    while (tok.kind != Tok::KwElse && tok.kind != Tok::KwEnd) {
        std::vector<int> hits;
        // Each label that matches adds a jump to hits; when no label matches, execution reaches
        // the JMP at next, which skips this branch.
        do {
            Expr *lo = parseConstExpr();
            Expr *hi = nullptr;
            if (accept(Tok::DotDot))
                hi = parseConstExpr();
            if (isStr) {
                // A range of strings matches by comparison: 'ma' is outside 'a'..'m'.
                lo = coerce(lo, tStr, pos);
                if (hi)
                    hi = coerce(hi, tStr, pos);
                // Only string constants can be labels in a string case.
                if (lo->k != EK::StrK || (hi && hi->k != EK::StrK))
                    fail(ErrCompile, lo->pos, "String constant expected");
                const int m2 = fs->freereg;
                // The same temporary holds the low bound and then the high bound of a range.
                const int k = allocTemp(tStr);
                genInto(lo, k);
                const int b = allocKind(KU);
                if (hi) {
                    emit(OP_SGE, b, s, k);
                    const int below = emit(OP_JF, b, 0);
                    genInto(hi, k);
                    emit(OP_SLE, b, s, k);
                    hits.push_back(emit(OP_JT, b, 0));
                    patchHere(below);
                } else {
                    emit(OP_SEQ, b, s, k);
                    hits.push_back(emit(OP_JT, b, 0));
                }
                freeTo(m2);
            } else {
                if (lo->k != EK::IntK || (hi && hi->k != EK::IntK))
                    fail(ErrCompile, lo->pos, "Constant expression expected");
                // Labels are compared with immediate operands, so each must fit the immediate
                // range.
                if (!fitsImm(lo->i) || (hi && !fitsImm(hi->i)))
                    fail(ErrRange, lo->pos, "Case label out of range");
                if (!hi) {
                    hits.push_back(emit(OP_JEQK, s, int(lo->i), 0));
                } else {
                    // For 3..5 a selector of 2 takes JLTK past the range, while 4 fails JLTK and
                    // takes JLEK to the branch.
                    const int skip = emit(OP_JLTK, s, int(lo->i), 0);
                    hits.push_back(emit(OP_JLEK, s, int(hi->i), 0));
                    patchHere(skip);
                }
            }
        } while (accept(Tok::Comma));
        expect(Tok::Colon);
        const int next = emit(OP_JMP, 0);
        for (int h : hits)
            patchHere(h);
        parseStatement();
        // After its statement, each branch jumps to the end of the CASE; its next jump then leads
        // to the following branch's labels.
        ends.push_back(emit(OP_JMP, 0));
        patchHere(next);
        // Branches are separated by ';'; without one, only ELSE or END can follow.
        if (!accept(Tok::Semi)) {
            if (tok.kind != Tok::KwElse && tok.kind != Tok::KwEnd)
                failSemicolon();
            break;
        }
    }
    // The ELSE part is reached only after every branch's labels failed.
    if (accept(Tok::KwElse))
        parseStatements({Tok::KwEnd});
    expect(Tok::KwEnd);
    for (int j : ends)
        patchHere(j);
}

// Try = "try" Statements ("finally" Statements | "except" (Handler {Handler} ["else" Statements] | Statements)) "end"
// Handler = "on" [Ident ":"] TypeRef "do" Statement [";"]
void Compiler::parseTry()
{
    expect(Tok::KwTry);
    // The TRY instruction is emitted with zero operands; its target is patched once the handler or
    // finally block is placed.
    const int tryPc = emit(OP_TRY, 0, 0);
    // The kind starts as TryExcept because exits from the block are emitted before it is known
    // whether EXCEPT or FINALLY follows.
    fs->tries.push_back(TryCtx{TryCtx::TryExcept, {}});
    const size_t myDepth = fs->tries.size() - 1;
    parseStatements({Tok::KwExcept, Tok::KwFinally});
    if (accept(Tok::KwFinally)) {
        // Operand b of the TRY is set to 1 to mark a finally block.
        code()[size_t(tryPc)].b = 1;
        // Normal completion pops the try and falls into the finally block with a continuation of
        // -1.
        emit(OP_POPTRY);
        emit(OP_PUSHCONT, -1);
        const int fin = pc();
        // The TRY and every exit recorded by jumpOut are pointed at the finally block's start.
        patchTo(tryPc, fin);
        for (int j : fs->tries[myDepth].finallyJumps)
            patchTo(j, fin);
        // From now on, exits from inside the finally block emit OP_ENDFIN 1 to drop the pending
        // continuation.
        fs->tries[myDepth].kind = TryCtx::InFinally;
        parseStatements({Tok::KwEnd});
        expect(Tok::KwEnd);
        emit(OP_ENDFIN, 0);
        fs->tries.pop_back();
        return;
    }
    expect(Tok::KwExcept);
    // Under EXCEPT the exits need no finally run: each recorded JMP at j had its PUSHCONT at j -
    // 1, which becomes a NOP, and the JMP goes to j + 1, the next step of that exit chain.
    for (int j : fs->tries[myDepth].finallyJumps) {
        code()[size_t(j - 1)].op = OP_NOP;
        patchTo(j, j + 1);
    }
    // Normal completion pops the try and jumps over all the handlers.
    emit(OP_POPTRY);
    const int skip = emit(OP_JMP, 0);
    patchTo(tryPc, pc());
    // Marked as a handler, so exits emit OP_EXCDONE and a bare RAISE is allowed.
    fs->tries[myDepth].kind = TryCtx::InHandler;
    std::vector<int> ends;
    // "on" is an ordinary identifier, recognised by its upper-case spelling.
    if (tok.kind == Tok::Ident && tok.upper == "ON") {
        while (tok.kind == Tok::Ident && tok.upper == "ON") {
            advance();
            std::string varName;
            int vpos = tok.pos;
            // An identifier followed by ':' names the exception variable.
            if (peek().kind == Tok::Colon) {
                varName = ident();
                expect(Tok::Colon);
            }
            Type *ct = parseTypeRef();
            if (ct->kind != TK::Class)
                fail(ErrTypeMismatch, vpos, "Class type expected");
            expect(Tok::KwDo);
            const int m2 = fs->freereg;
            const int b = allocKind(KU);
            // OP_EXCIS tests the current exception against the class; a false result jumps to the
            // next handler.
            emit(OP_EXCIS, b, classIndex(ct->cls));
            const int next = emit(OP_JF, b, 0);
            // The exception variable lives in its own scope around the handler's statement, as a
            // read-only local in the register filled by OP_EXCGET.
            scopes.emplace_back();
            if (!varName.empty()) {
                const int r = allocKind(KU);
                emit(OP_EXCGET, r);
                Sym *s = newSym(SK::Var, varName);
                s->type = ct;
                s->level = fs->level;
                s->slot = r;
                s->readOnly = true;
                scopes.back().syms[upper(varName)] = s;
                if (fs->isMain)
                    s->mod = M;
                fs->f->locals.push_back({upper(varName), r, ct, false});
            }
            parseStatement();
            scopes.pop_back();
            freeTo(m2);
            // A handled exception is finished with OP_EXCDONE before jumping past the remaining
            // handlers.
            emit(OP_EXCDONE);
            ends.push_back(emit(OP_JMP, 0));
            patchHere(next);
            accept(Tok::Semi);
        }
        if (accept(Tok::KwElse)) {
            parseStatements({Tok::KwEnd});
            emit(OP_EXCDONE);
            ends.push_back(emit(OP_JMP, 0));
        } else {
            // When no handler matches and there is no ELSE, the exception is raised again.
            emit(OP_RERAISE);
        }
    } else {
        // Without ON handlers, the statements handle any exception.
        parseStatements({Tok::KwEnd});
        emit(OP_EXCDONE);
    }
    expect(Tok::KwEnd);
    fs->tries.pop_back();
    for (int j : ends)
        patchHere(j);
    // The normal path lands after END, past every handler.
    patchHere(skip);
}

// Raise = "raise" [Expr]   (without Expr only inside an exception handler)
void Compiler::parseRaise()
{
    const int pos = tok.pos;
    expect(Tok::KwRaise);
    // These tokens can follow a bare RAISE, which re-raises the exception being handled.
    if (tok.kind == Tok::Semi || tok.kind == Tok::KwEnd || tok.kind == Tok::KwElse || tok.kind == Tok::KwExcept) {
        bool inHandler = false;
        // Any enclosing handler in this function qualifies, even with a try block nested inside
        // it.
        for (auto &t : fs->tries)
            if (t.kind == TryCtx::InHandler)
                inHandler = true;
        if (!inHandler)
            fail(ErrCompile, pos, "RAISE without an argument is only allowed in an exception handler");
        emit(OP_RERAISE);
        return;
    }
    Expr *e = parseExpr();
    // Only a class instance can be raised.
    if (e->t->kind != TK::Class)
        fail(ErrTypeMismatch, pos, "Exception object expected");
    const int r = genReg(e);
    emit(OP_RAISE, r);
}

// With = "with" Expr {"," Expr} "do" Statement   (records and objects)
void Compiler::parseWith()
{
    expect(Tok::KwWith);
    size_t pushed = 0;
    do {
        Expr *e = parseExpr();
        if (e->t->kind == TK::Record) {
            // Each record field gets a symbol tied to the container register and the field's cell,
            // in a new scope for this expression.
            const int c = containerOf(e);
            scopes.emplace_back();
            ++pushed;
            for (auto &f : e->t->fields) {
                Sym *s = newSym(SK::Var, f.name);
                s->type = f.type;
                s->withReg = c;
                s->fieldCell = f.cell;
                scopes.back().syms[f.upper] = s;
            }
        } else if (e->t->kind == TK::Class) {
            // The object is evaluated once into a register, and every property and non-constructor
            // method becomes a symbol bound to it.
            const int o = genReg(e);
            scopes.emplace_back();
            ++pushed;
            std::vector<ClassInfo *> chain;
            for (ClassInfo *c = members(e->t->cls); c; c = c->base)
                chain.push_back(c);
            // Base members first, so a derived class's member of the same name wins.
            for (size_t k = chain.size(); k-- > 0;) {
                auto add = [&](const std::string &name, const std::string &u) {
                    Sym *s = newSym(SK::Prop, name);
                    s->type = e->t;
                    s->withReg = o;
                    scopes.back().syms[u] = s;
                };
                for (auto &p : chain[k]->props)
                    add(p.name, p.upper);
                for (auto &m : chain[k]->methods)
                    if (!m.isConstructor)
                        add(m.name, m.upper);
            }
        } else {
            fail(ErrTypeMismatch, e->pos, "Record or object expected");
        }
    } while (accept(Tok::Comma));
    expect(Tok::KwDo);
    parseStatement();
    // Pops every scope this WITH pushed, one per record or object.
    for (size_t k = 0; k < pushed; ++k)
        scopes.pop_back();
}

} // namespace vgc::pascal
